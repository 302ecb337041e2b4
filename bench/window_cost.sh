#!/usr/bin/env bash
# What the window costs, side by side with the smallest Qt window built against the same Qt, on a
# virtual X display of its own (Xvfb) with the tests' nginx and the dev site on loopback:
#   - exec to the first window mapped (as the X server saw it), `runs` times each, the first run of
#     the program on an empty data folder;
#   - resident memory, threads and descriptors at the map and after `idle` seconds at rest, and
#     the CPU time and wakeups (voluntary context switches, all threads) during that rest;
#   - `tests` tests in the real window: the UI thread's CPU and wakeups a second while each runs,
#     the gauge's repaint intervals, resident memory at rest after each (mrv_window_cost_bench).
# Prints one JSON line a figure, then a summary table (medians and ranges).
#
# Usage: bench/window_cost.sh [runs=5] [idle=60] [tests=5] [phase seconds=10]
# Env:   MIRAVEL_BUILD  build folder (default build/release)
#        BASELINE       another build folder: its window takes part in the same starts and rest,
#                       in turns with this one (the order swaps every round), as a third column
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5} idle=${2:-60} tests=${3:-5} seconds=${4:-10}
build=${MIRAVEL_BUILD:-$root/build/release}
for program in src/app/miravel bench/mrv_bare_window bench/mrv_window_watch \
  bench/mrv_window_cost_bench tools/devsite/miravel-devsite; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build the release first" >&2; exit 1; }
done
baseline=${BASELINE:+$(cd "$BASELINE" && pwd)}
if [ -n "$baseline" ] && [ ! -x "$baseline/src/app/miravel" ]; then
  echo "no $baseline/src/app/miravel" >&2
  exit 1
fi

work=$(mktemp -d /tmp/mrv-bench-window.XXXXXX)
chmod 755 "$work"  # nginx workers started by root read the files as an unprivileged user
. "$root/scripts/local-site.sh"
cleanup() {
  [ -n "${shown_pid:-}" ] && kill "$shown_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  stop_local_site
  rm -rf "$work"
}
trap cleanup EXIT
start_local_site "$work" "$build" 2 64

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
# No keyring on the session bus: the window keeps its settings in the file, as it does there.
export MIRAVEL_SITE_URL=$site SSL_CERT_FILE=$certs/ca.pem SSL_CERT_DIR= \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus

# The process's resident memory (KiB), threads and descriptors now.
holdings() {
  local pid=$1
  printf '"rss_kib": %s, "threads": %s, "fds": %s' \
    "$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")" \
    "$(ls "/proc/$pid/task" | wc -l)" "$(ls "/proc/$pid/fd" | wc -l)"
}
# Each thread's id, CPU clock ticks and voluntary context switches so far, one line a thread.
usage() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    echo "${task##*/} $(awk '{print $14 + $15}' "$task/stat" 2>/dev/null || echo 0)" \
      "$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$task/status" 2>/dev/null || echo 0)"
  done
}
# The ticks and wakeups between two usage snapshots: a thread that ended in between took its
# count with it, so only what each thread added is summed (a new one from zero).
usage_delta() {
  awk 'NR == FNR { t[$1] = $2; w[$1] = $3; next }
       { dt += $2 - t[$1]; dw += $3 - w[$1] } END { print dt + 0, dw + 0 }' "$1" "$2"
}

# One start of `program` on data folder `data`: the map, then `rest` seconds at rest. The starts
# that only time the map read the system's own trust store, as a user's do (its full bundle takes
# tens of milliseconds to read); the one that rests trusts the test site, so its calls go through.
start_once() {
  local name=$1 data=$2 rest=$3 program=$4 line pid trust=()
  [ "$rest" -gt 0 ] || trust=(-u SSL_CERT_FILE -u SSL_CERT_DIR)
  line=$(env "${trust[@]}" LOCALAPPDATA="$data" "$build/bench/mrv_window_watch" "$program")
  pid=$(sed 's/.*"pid": \([0-9]*\).*/\1/' <<<"$line")
  shown_pid=$pid
  local at_map
  at_map=$(holdings "$pid")
  local extra=""
  if [ "$rest" -gt 0 ]; then
    sleep 8  # start-up's own calls: the catalogue at once, the first update check 5 s in
    usage "$pid" >"$work/usage.0"
    sleep "$rest"
    usage "$pid" >"$work/usage.1"
    read -r ticks wakeups < <(usage_delta "$work/usage.0" "$work/usage.1")
    extra=$(printf ', "rest_s": %s, "rest_cpu_ms": %s, "rest_wakeups": %s, "after_rest": {%s}' \
      "$rest" $((ticks * 1000 / $(getconf CLK_TCK))) "$wakeups" "$(holdings "$pid")")
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  shown_pid=
  echo "{\"program\": \"$name\", ${line:1:-1}, \"at_map\": {$at_map}$extra}"
}

# The windows compared, each on a data folder of its own (run 1 meets it empty).
windows() {
  local run=$1
  if [ -z "$baseline" ]; then
    echo miravel
  elif [ $((run % 2)) -eq 1 ]; then
    echo miravel baseline
  else
    echo baseline miravel
  fi
}
start_window() {
  local name=$1 rest=$2
  case $name in
    miravel) start_once miravel "$work/data" "$rest" "$build/src/app/miravel" ;;
    baseline) start_once baseline "$work/data-baseline" "$rest" "$baseline/src/app/miravel" ;;
  esac
}

{
  for run in $(seq "$runs"); do
    for name in $(windows "$run"); do start_window "$name" 0; done
    start_once bare "$work/data" 0 "$build/bench/mrv_bare_window"
  done
  for name in $(windows 1); do start_window "$name" "$idle"; done
  start_once bare "$work/data" "$idle" "$build/bench/mrv_bare_window"
  LOCALAPPDATA=$work/tests-data "$build/bench/mrv_window_cost_bench" "$tests" "$seconds"
} | tee "$work/figures.jsonl"

python3 - "$work/figures.jsonl" "$runs" <<'PY'
import json, statistics, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
runs = int(sys.argv[2])
def spread(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}–{max(values):.1f})" if values else "—"
programs = [p for p in ("miravel", "baseline", "bare") if any(l.get("program") == p for l in lines)]
starts = {p: [l for l in lines if l.get("program") == p] for p in programs}
titles = {"miravel": "miravel", "baseline": "baseline", "bare": "bare Qt window"}
print("\n| figure | " + " | ".join(titles[p] for p in programs) + " |")
print("|---|" + "---|" * len(programs))
def row(name, get, which=slice(None)):
    cells = []
    for p in programs:
        values = [get(l) for l in starts[p][which] if get(l) is not None]
        cells.append(spread(values))
    print(f"| {name} | " + " | ".join(cells) + " |")
row(f"exec → mapped, ms, median of {runs - 1} warm", lambda l: l["mapped_ms"], slice(1, runs))
row("exec → mapped, ms, first run (empty data folder)", lambda l: l["mapped_ms"], slice(0, 1))
row("RSS at map, MB", lambda l: l["at_map"]["rss_kib"] / 1024, slice(0, runs))
rested = {p: starts[p][-1] for p in starts}
for key, name in (("rss_kib", "RSS after rest, MB"), ("threads", "threads at rest"), ("fds", "fds at rest")):
    div = 1024 if key == "rss_kib" else 1
    print(f"| {name} | " + " | ".join(f"{rested[p]['after_rest'][key] / div:.1f}" for p in programs) + " |")
for key, name in (("rest_cpu_ms", "CPU at rest, ms"), ("rest_wakeups", "wakeups at rest")):
    print(f"| {name} ({rested['miravel']['rest_s']} s) | " + " | ".join(str(rested[p][key]) for p in programs) + " |")
tests = [l for l in lines if "test" in l]
if tests:
    dashes = " | —" * (len(programs) - 1)
    print(f"| UI thread during a test, CPU ms/s | {spread([t['ui_cpu_ms_per_s'] for t in tests])}{dashes} |")
    print(f"| UI thread during a test, wakeups/s | {spread([t['ui_wakeups_per_s'] for t in tests])}{dashes} |")
    print(f"| gauge repaints/s | {spread([t['gauge_paints_per_s'] for t in tests])}{dashes} |")
    print(f"| gauge repaint interval p99 / max, ms | {spread([t['gauge_interval_ms']['p99'] for t in tests])} / {spread([t['gauge_interval_ms']['max'] for t in tests])}{dashes} |")
    print(f"| RSS at rest after test 1 / {len(tests)}, MB | {tests[0]['rss_kib_at_rest'] / 1024:.1f} / {tests[-1]['rss_kib_at_rest'] / 1024:.1f}{dashes} |")
    print(f"| widgets / objects at rest after test 1 / {len(tests)} | {tests[0]['widgets_at_rest']} / {tests[0]['objects_at_rest']} → {tests[-1]['widgets_at_rest']} / {tests[-1]['objects_at_rest']}{dashes} |")
PY
