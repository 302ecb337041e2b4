#!/usr/bin/env bash
# Many short tests back to back in one process against the tests' nginx and the dev site, every
# third one cancelled at a random moment; prints the process's descriptors, threads and resident
# memory at the start, the middle and the end (one JSON line each). They should stay flat.
#
# With --window the tests run in the real window (offscreen), pressed and closed as a user would,
# 4 s phases on 8 connections.
#
# Usage: bench/soak.sh [runs=200] [connections=96]
#        bench/soak.sh --window [runs=50]
# Env:   MIRAVEL_BUILD  build folder (default build/release)
#        CANCEL_EVERY=N cancel every Nth test instead of every third (1: time 50 cancels in 50 runs)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
window=
if [ "${1:-}" = --window ]; then
  window=1
  shift
fi
runs=${1:-$([ -n "$window" ] && echo 50 || echo 200)}
conns=${2:-96}
build=${MIRAVEL_BUILD:-$root/build/release}
bench=bench/$([ -n "$window" ] && echo mrv_window_soak_bench || echo mrv_soak_bench)
for program in "$bench" tools/devsite/miravel-devsite; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/mrv-bench-soak.XXXXXX)
chmod 755 "$work"  # nginx workers started by root read the files as an unprivileged user
cleanup() {
  [ -n "${site_pid:-}" ] && kill "$site_pid" 2>/dev/null || true
  [ -s "$work/srv/nginx.pid" ] && kill -QUIT "$(cat "$work/srv/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
pick_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 12000))  # below the ephemeral range, where outgoing connections live
    port_is_free "$p" && [ "$p" != "${1:-}" ] && { echo "$p"; return; }
  done
}
port=$(pick_port)
"$root/tests/fixtures/start-nginx.sh" "$work/srv" "$port" "$(pick_port "$port")" 2 64
certs=$work/srv/certs
"$build/tools/devsite/miravel-devsite" --port 0 --cert "$certs/server.pem" --key "$certs/server.key" \
  --test-server "https://127.0.0.1:$port" --quiet >"$work/site.out" 2>"$work/site.err" &
site_pid=$!
site=
for _ in $(seq 100); do
  site=$(sed -n 's/^listening on //p' "$work/site.out")
  [ -n "$site" ] && break
  sleep 0.05
done
[ -n "$site" ] || { echo "the dev site did not start" >&2; exit 1; }

export SSL_CERT_FILE=$certs/ca.pem SSL_CERT_DIR= LOCALAPPDATA=$work/data
if [ -n "$window" ]; then
  # No keyring on the session bus: the window keeps its settings in the file, as it does there.
  MIRAVEL_SITE_URL=$site DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus DISPLAY= \
    "$build/$bench" "$runs"
else
  "$build/$bench" --server "https://127.0.0.1:$port" --site "$site" --runs "$runs" --threads "$conns" \
    --cancel-every "${CANCEL_EVERY:-3}"
fi
