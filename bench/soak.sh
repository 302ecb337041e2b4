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
. "$root/scripts/local-site.sh"
cleanup() {
  stop_local_site
  rm -rf "$work"
}
trap cleanup EXIT
start_local_site "$work" "$build" 2 64

export SSL_CERT_FILE=$certs/ca.pem SSL_CERT_DIR= LOCALAPPDATA=$work/data
if [ -n "$window" ]; then
  # No keyring on the session bus: the window keeps its settings in the file, as it does there.
  MIRAVEL_SITE_URL=$site DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus DISPLAY= \
    "$build/$bench" "$runs"
else
  "$build/$bench" --server "https://127.0.0.1:$port" --site "$site" --runs "$runs" --threads "$conns" \
    --cancel-every "${CANCEL_EVERY:-3}"
fi
