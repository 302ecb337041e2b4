#!/usr/bin/env bash
# Runs a Windows test program under Wine against real servers on this machine's loopback: nginx
# with a test CA (and the same files behind another CA's certificate), and the dev site listing
# itself as a test server. The program gets their addresses in MRV_NGINX_BASE,
# MRV_NGINX_ROGUE_BASE and MRV_DEVSITE_BASE and trusts exactly the test CA.
# Wine's exit codes can mislead (a missing DLL, a program that never started), so the verdict is
# the test report the program writes, not its exit code.
# Usage: run-under-wine.sh --devsite <dev site program> --dlls <dir:dir...> --work <dir>
#                          <program.exe> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
  case $1 in
    --devsite) devsite=$2; shift 2 ;;
    --dlls) dll_dirs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) break ;;
  esac
done
program=$1
shift
[ -x "$devsite" ] || { echo "no dev site program at $devsite: build the debug preset first" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
# shellcheck source=wine-prefix.sh
source "$here/wine-prefix.sh"
use_wine_prefix "$work/wine-prefix" "$dll_dirs"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
rogue_port=$(free_port)
devsite_pid=
stop_servers() {
  [ -z "$devsite_pid" ] || kill "$devsite_pid" 2>/dev/null || true
  [ ! -s "$work/nginx/nginx.pid" ] || kill -QUIT "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
}
trap stop_servers EXIT
"$here/../fixtures/start-nginx.sh" "$work/nginx" "$port" "$rogue_port" 1 8
certs=$work/nginx/certs

# The dev site shares nginx's CA; its first line names its address.
: > "$work/devsite.out"
"$devsite" --port 0 --cert "$certs/server.pem" --key "$certs/server.key" --quiet --list-self \
  > "$work/devsite.out" 2> "$work/devsite.err" &
devsite_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/devsite.out" && break
  sleep 0.1
done
devsite_base=$(sed -n 's/^listening on //p' "$work/devsite.out" | tr -d '\r')
[ -n "$devsite_base" ] || { echo "the dev site did not start:" >&2; cat "$work/devsite.err" >&2; exit 1; }

export MRV_NGINX_BASE=https://127.0.0.1:$port MRV_NGINX_ROGUE_BASE=https://127.0.0.1:$rogue_port
export MRV_DEVSITE_BASE=$devsite_base
export SSL_CERT_FILE
SSL_CERT_FILE=$(winepath -w "$certs/ca.pem")
unset SSL_CERT_DIR CURL_CA_BUNDLE

report=$work/report.xml
rm -f "$report"
status=0
wine "$program" --gtest_output="xml:$(winepath -w "$report")" "$@" > "$work/test.log" 2>&1 ||
  status=$?
cat "$work/test.log"
if [ ! -s "$report" ]; then
  echo "the program wrote no test report (Wine's exit status: $status)" >&2
  exit 1
fi
summary=$(grep -m1 '<testsuites' "$report")
tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$summary")
failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$summary")
errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$summary")
echo "under Wine: $tests tests, $failures failed, $errors errors (exit status $status)"
[ "${tests:-0}" -gt 0 ] && [ "$failures" = 0 ] && [ "$errors" = 0 ] && [ "$status" = 0 ]
