#!/usr/bin/env bash
# The interface choice and the data a run used, against nginx over two shaped links. A client
# namespace reaches one server address (on the server namespace's lo) over two veth links of
# different rates, with two routes of different metrics. Each run tied to a link must measure that
# link's rate and name it; "auto" must take the lower metric; the bytes the record says it used
# must match what the client namespace's interfaces counted (nothing else moves there); a missing
# interface must fail the run naming it, and a stored one that is gone must too, unless the
# settings let it fall back to the system's route. Usage: interfaces.sh <build dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
cli=$build/src/cli/miravel-cli
skip=77  # CTest's SKIP_RETURN_CODE for this test

# Names carry our pid, so that runs side by side never collide.
ns_srv=mrvi-srv-$$
ns_cli=mrvi-cli-$$
slow=mrvis$$  # the client's end of the slow link
fast=mrvif$$  # of the fast one
slow_rate=50
fast_rate=200
srv_ip=10.79.0.1
port=8443
work=$(mktemp -d /tmp/mrv-interfaces.XXXXXX)
chmod 755 "$work"  # nginx's workers run unprivileged and must reach www/
cleanup() {
  [ -s "$work/nginx.pid" ] && kill -QUIT "$(cat "$work/nginx.pid")" 2>/dev/null
  sleep 0.2
  ip netns del "$ns_cli" 2>/dev/null
  ip netns del "$ns_srv" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$(id -u)" -ne 0 ] || ! ip netns add "$ns_srv" 2>/dev/null; then
  echo "SKIPPED: this machine cannot create network namespaces (needs root and iproute2)"
  exit $skip
fi
ip netns add "$ns_cli"
in_srv() { ip netns exec "$ns_srv" "$@"; }
in_cli() { ip netns exec "$ns_cli" "$@"; }

ip -n "$ns_srv" link set lo up
ip -n "$ns_cli" link set lo up
ip -n "$ns_srv" addr add "$srv_ip/32" dev lo
# link <client end> <server end> <subnet third octet> <rate> <metric>
link() {
  ip link add "$1" type veth peer name "$2"
  ip link set "$1" netns "$ns_cli"
  ip link set "$2" netns "$ns_srv"
  ip -n "$ns_cli" addr add "10.79.$3.2/30" dev "$1"
  ip -n "$ns_srv" addr add "10.79.$3.1/30" dev "$2"
  # One segment per packet, as on a real line: the counters then count each frame's headers (a
  # GSO packet would carry the headers of its 40 segments once).
  ip -n "$ns_cli" link set "$1" gso_max_segs 1 up
  ip -n "$ns_srv" link set "$2" gso_max_segs 1 up
  ip -n "$ns_cli" route add "$srv_ip/32" via "10.79.$3.1" dev "$1" metric "$5"
  # Each direction is shaped where it leaves: downloads at the server's end, uploads at ours.
  local rate=$4
  for side in "$ns_srv $2" "$ns_cli $1"; do
    set -- $side
    ip netns exec "$1" tc qdisc add dev "$2" root handle 1: htb default 10
    ip netns exec "$1" tc class add dev "$2" parent 1: classid 1:10 htb rate "${rate}mbit" \
      ceil "${rate}mbit" quantum 60000
  done
}
link "$slow" "${slow}p" 1 $slow_rate 10
link "$fast" "${fast}p" 2 $fast_rate 20

certs=$work/certs
"$root/tests/fixtures/make-certs.sh" "$certs" >/dev/null
. "$root/tests/fixtures/link-nginx.sh"
start_link_nginx "$work" "$ns_srv" "$srv_ip" "$port" "$certs" 32
for ((i = 0; ; i++)); do
  [ -s "$work/nginx.pid" ] && break
  [ $i -lt 100 ] || { echo "FAILED: nginx did not start" >&2; cat "$work/error.log" >&2; exit 1; }
  sleep 0.1
done

counters() {  # rx and tx bytes of both client ends, summed
  in_cli cat /sys/class/net/{$slow,$fast}/statistics/rx_bytes \
    /sys/class/net/{$slow,$fast}/statistics/tx_bytes | paste -sd' ' |
    awk '{print $1 + $2, $3 + $4}'
}

home=$work/home
mkdir -p "$home"
# run <args...>: one short measurement in the client namespace; its JSON in $work/out.json.
run() {
  in_cli env -u SSL_CERT_DIR SSL_CERT_FILE="$certs/ca.pem" HOME="$home" LOCALAPPDATA="$home" \
    "$cli" --server "https://$srv_ip:$port" --seconds 4 --threads 8 --json "$@" \
    >"$work/out.json" 2>"$work/err"
}
. "$root/tests/fixtures/json-checks.sh"

# case <label> <expected interface> <rate> <args...>
# A shaped link's rate is read within the shaped-link bench's bounds, and the upload's data within
# what the shaper's drops add to it; on a machine busy with other work one short run can fall
# outside either, so the run is taken again, up to three times, before it counts as wrong.
# Everything else is checked on each run.
case_run() {
  local label=$1 expected=$2 rate=$3
  shift 3
  local attempt
  for attempt in 1 2 3; do
    measure_case "$label" "$expected" "$@" || return
    # The shaped-link bench's bounds: goodput of TLS over 1514-byte frames, within a few per cent.
    # What the run sent also counts segments the shaper dropped before the interface's counters
    # saw them (and sent again); on a busy machine that is a few per cent more of the upload.
    busy_bounds=("0.85 * $rate <= d['dl'] <= 1.02 * $rate"
      "0.85 * $rate <= d['ul'] <= 1.02 * $rate"
      "abs(d['data_used']['upload_bytes'] - $tx) <= 0.06 * $tx")
    local all
    all=$(printf ' and (%s)' "${busy_bounds[@]}")
    [ "$(field "${all# and }")" = True ] && return
    [ $attempt -lt 3 ] && echo "$label: outside the link's bounds, measuring again" >&2
  done
  local bound
  for bound in "${busy_bounds[@]}"; do check "$label" "$bound"; done
}

# measure_case <label> <expected interface> <args...>: one run and the checks that hold on every
# run; leaves the upload's interface count in `tx`. Fails when the run itself failed.
measure_case() {
  local label=$1 expected=$2
  shift 2
  read -r rx0 tx0 < <(counters)
  if ! run "$@"; then
    echo "FAILED: $label: the run failed:" >&2
    cat "$work/err" >&2
    failed=1
    return 1
  fi
  read -r rx1 tx1 < <(counters)
  local rx=$((rx1 - rx0))
  tx=$((tx1 - tx0))
  echo "$label: dl $(field "d['dl']") ul $(field "d['ul']") Mbit/s through" \
    "$(field "d['connection']['name']")," \
    "used ↓ $(field "d['data_used']['download_bytes']") ↑ $(field "d['data_used']['upload_bytes']")," \
    "counters ↓ $rx ↑ $tx"
  check "$label" "d['connection']['name'] == '$expected'"
  check "$label" "d['connection']['kind'] == 'ethernet'"
  check "$label" "d['connection']['local_address'].startswith('10.79.')"
  check "$label" "abs(d['data_used']['download_bytes'] - $rx) <= 0.03 * $rx"
}

case_run "tied to the slow link" "$slow" $slow_rate --interface "$slow"
case_run "tied to the fast link" "$fast" $fast_rate --interface "$fast"
case_run "from the fast link's address" "$fast" $fast_rate --source 10.79.2.2
case_run "the system's route (lower metric)" "$slow" $slow_rate --interface auto

# refused <label> <message> <args...>: the run must fail, saying <message>.
refused() {
  local label=$1 message=$2
  shift 2
  if run "$@"; then
    echo "FAILED: $label measured" >&2
    failed=1
  elif ! grep -q "$message" "$work/err"; then
    echo "FAILED: $label: the message:" >&2
    cat "$work/err" >&2
    failed=1
  fi
}

# A missing interface fails the run and names it.
refused "a missing interface" "Сетевой интерфейс mrvnone$$ не найден" --interface mrvnone$$
# A stored interface that is gone fails the run the same way, unless the settings let it fall
# back to the system's route.
store() {  # <interface> <fallback: true|false>, into the settings file the runs share
  python3 - "$home/MiravelPC/config.json" "$1" "$2" <<'PY'
import json, sys
path, name, fallback = sys.argv[1:]
settings = json.load(open(path))
settings.update(interface=name, interface_fallback=fallback == "true")
json.dump(settings, open(path, "w"), ensure_ascii=False)
PY
}
store mrvgone$$ false
refused "a stored interface that is gone" "Сетевой интерфейс mrvgone$$ не найден"
store mrvgone$$ true
case_run "a gone stored interface, falling back" "$slow" $slow_rate
store auto false
# One that is down too.
ip -n "$ns_cli" link set "$fast" down
refused "an interface that is down" "Сетевой интерфейс $fast отключён" --interface "$fast"
exit $failed
