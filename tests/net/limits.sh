#!/usr/bin/env bash
# What limited a run, measured for real against nginx: a client held to one core by taskset,
# against nginx on loopback on the other cores, must find its own processor the limit
# ("client_cpu"); a client with every core, through a link shaped to 100 Mbit/s, must not. Both
# must say what CPU time each phase spent per GB. Usage: limits.sh <build dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
cli=$build/src/cli/miravel-cli
skip=77  # CTest's SKIP_RETURN_CODE for this test

ns_srv=mrvl-srv-$$
ns_cli=mrvl-cli-$$
link_cli=mrvlc$$
link_srv=mrvls$$
rate=100
port=8443
work=$(mktemp -d /tmp/mrv-limits.XXXXXX)
chmod 755 "$work"  # nginx's workers run unprivileged and must reach www/
cleanup() {
  for server in "$work"/*/nginx.pid; do
    [ -s "$server" ] && kill -QUIT "$(cat "$server")" 2>/dev/null
  done
  sleep 0.2
  ip netns del "$ns_cli" 2>/dev/null
  ip netns del "$ns_srv" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cores=$(nproc)
if [ "$cores" -lt 2 ]; then
  echo "SKIPPED: holding the client to one core needs another for nginx"
  exit $skip
fi
if [ "$(id -u)" -ne 0 ] || ! ip netns add "$ns_srv" 2>/dev/null; then
  echo "SKIPPED: this machine cannot create network namespaces (needs root and iproute2)"
  exit $skip
fi
ip netns add "$ns_cli"
ip -n "$ns_srv" link set lo up
ip -n "$ns_cli" link set lo up
ip link add "$link_cli" type veth peer name "$link_srv"
ip link set "$link_cli" netns "$ns_cli"
ip link set "$link_srv" netns "$ns_srv"
ip -n "$ns_cli" addr add 10.81.0.2/30 dev "$link_cli"
ip -n "$ns_srv" addr add 10.81.0.1/30 dev "$link_srv"
ip -n "$ns_cli" link set "$link_cli" up
ip -n "$ns_srv" link set "$link_srv" up
# Each direction is shaped where it leaves: downloads at the server's end, uploads at ours.
for side in "$ns_srv $link_srv" "$ns_cli $link_cli"; do
  set -- $side
  ip netns exec "$1" tc qdisc add dev "$2" root handle 1: htb default 10
  ip netns exec "$1" tc class add dev "$2" parent 1: classid 1:10 htb rate "${rate}mbit" \
    ceil "${rate}mbit" quantum 60000
done

certs=$work/certs
"$root/tests/fixtures/make-certs.sh" "$certs" >/dev/null
. "$root/tests/fixtures/link-nginx.sh"
# serve <name> <address>: nginx in the server namespace on the cores the client leaves free.
serve() {
  mkdir -p "$work/$1"
  chmod 755 "$work/$1"
  (
    taskset -p -c "1-$((cores - 1))" $BASHPID >/dev/null
    start_link_nginx "$work/$1" "$ns_srv" "$2" "$port" "$certs" 32
  )
  for ((i = 0; ; i++)); do
    [ -s "$work/$1/nginx.pid" ] && break
    [ $i -lt 100 ] || { echo "FAILED: nginx did not start" >&2; cat "$work/$1/error.log" >&2; exit 1; }
    sleep 0.1
  done
}
# The loopback server shares the server namespace with the shaped link's end.
serve loopback 127.0.0.1
serve shaped 10.81.0.1

home=$work/home
mkdir -p "$home"
# run <namespace> <address> [taskset arguments...]: one short measurement; JSON in $work/out.json.
# The client runs first on its cores, in a session of its own whose scheduling group goes before
# the machine's other work: the test reads how much of its core it used, and a build beside it
# on the same core would otherwise take half of it.
run() {
  local ns=$1 address=$2
  shift 2
  ip netns exec "$ns" env -u SSL_CERT_DIR SSL_CERT_FILE="$certs/ca.pem" HOME="$home" \
    LOCALAPPDATA="$home" setsid bash -c '{ echo -20 >/proc/self/autogroup; } 2>/dev/null
      exec nice -n -20 "$@"' client ${1:+taskset "$@"} "$cli" --server "https://$address:$port" \
    --seconds 4 --threads 8 --json >"$work/out.json" 2>"$work/err"
}
. "$root/tests/fixtures/json-checks.sh"

# case_run <label> <python condition on the codes> <run arguments...>
case_run() {
  local label=$1 condition=$2
  shift 2
  if ! run "$@"; then
    echo "FAILED: $label: the run failed:" >&2
    cat "$work/err" >&2
    failed=1
    return
  fi
  echo "$label: dl $(field "d['dl']") ul $(field "d['ul']") Mbit/s," \
    "CPU s/GB $(field "d['client_cpu_seconds_per_gb']")," \
    "limits $(field "[l['code'] for l in d['limits']]")"
  check "$label" "$condition"
  for direction in download upload; do
    check "$label" "d['client_cpu_seconds_per_gb']['$direction'] > 0"
  done
}

case_run "one core against loopback" "'client_cpu' in [l['code'] for l in d['limits']]" \
  "$ns_srv" 127.0.0.1 -c 0
case_run "every core through $rate Mbit/s" \
  "'client_cpu' not in [l['code'] for l in d['limits']]" "$ns_cli" 10.81.0.1
exit $failed
