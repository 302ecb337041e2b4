#!/usr/bin/env bash
# The engine next to curl on the same nginx over TLS on loopback: download and upload throughput
# and the client's CPU seconds per GB moved, on the same number of connections for the same time,
# next to this machine's floor: what one core spends per GB on AES-128-GCM and one memory copy.
#
# Usage: bench/loopback.sh [connections=8] [seconds=8] [rounds=3]
# Env:   MIRAVEL_BUILD  build folder holding bench/mrv_phase_bench (default build/release)
#        WORKERS=N      nginx worker processes (default 2; 1 makes the server's CPU the limit, as on
#                       a busy test server)
#        MIB=N          the download body's size (default 256)
#        KEEP=1         keep the work folder (nginx config, logs, per-run lines) for a look later
#        BASELINE=DIR   another build folder whose mrv_phase_bench runs in the same rounds as a
#                       third client ("baseline"), for a before/after comparison in one run
#        DIRECTIONS=... the directions measured (default "download upload")
#        APART=1        the server in a network namespace of its own on cores of its own, the
#                       clients in another on the other cores, joined by a veth pair whose
#                       packets are received on the receiving side's cores: each side pays its
#                       own network stack, as two machines would (on loopback the sender's
#                       context does the receiver's TCP work), and the server's cost is all the
#                       time its cores were busy
#        TLS12=1        the server speaks TLS 1.2 only, as servers of the older kind do (not with
#                       APART=1)
#        SAME_CIPHER=1  curl offers the engine's cipher order (AES-128-GCM first) instead of its
#                       own (AES-256-GCM first), to compare the server's cost like for like
#
# Both clients share the machine with nginx, so read the ratios, not the absolute numbers: the
# rounds alternate which client goes first, and every run is printed as it ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
conns=${1:-8}
secs=${2:-8}
rounds=${3:-3}
nginx_workers=${WORKERS:-2}
body_mib=${MIB:-256}
build=${MIRAVEL_BUILD:-$root/build/release}
bench_bin=$build/bench/mrv_phase_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build first (scripts/build release)" >&2; exit 1; }
baseline_bin=
if [ -n "${BASELINE:-}" ]; then
  baseline_bin=$BASELINE/bench/mrv_phase_bench
  [ -x "$baseline_bin" ] || { echo "no $baseline_bin" >&2; exit 1; }
fi
read -r -a directions <<<"${DIRECTIONS:-download upload}"
for dir in "${directions[@]}"; do
  [ "$dir" = download ] || [ "$dir" = upload ] ||
    { echo "DIRECTIONS holds download and upload, not '$dir'" >&2; exit 1; }
done
command -v nginx >/dev/null && command -v curl >/dev/null && command -v ss >/dev/null ||
  { echo "needs nginx, curl and ss: run scripts/deps" >&2; exit 1; }

work=$(mktemp -d /tmp/mrv-bench-loopback.XXXXXX)
# nginx's workers drop to an unprivileged user when started as root; they must reach www/.
chmod 755 "$work"
srv=$work/srv
cleanup() {
  [ -n "${curl_pid:-}" ] && kill "$curl_pid" 2>/dev/null
  [ -s "$srv/nginx.pid" ] && kill -QUIT "$(cat "$srv/nginx.pid")" 2>/dev/null
  declare -F apart_cleanup >/dev/null && { sleep 0.2; apart_cleanup; }
  if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Below the ephemeral range (32768 and up), and in no socket at all, listening or not; another
# process may still take it first, so the start is tried again on other ports.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 12000))
    [ -z "$(ss -Htan "sport = :$port")" ] && { echo "$port"; return; }
  done
}

client=()  # what runs a client: in APART mode inside its namespace, on its cores
if [ "${APART:-0}" = 1 ]; then
  [ "${TLS12:-0}" = 1 ] && { echo "TLS12=1 does not go with APART=1" >&2; exit 1; }
  . "$root/bench/apart.sh"
else
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    rogue_port=$(free_port)
    legacy_port=$(free_port)
    [ "$port" != "$rogue_port" ] && [ "$port" != "$legacy_port" ] &&
      [ "$rogue_port" != "$legacy_port" ] || continue
    "$root/tests/fixtures/start-nginx.sh" "$srv" "$port" "$rogue_port" "$nginx_workers" \
      "$body_mib" "$legacy_port" 2>"$work/start.err" && break
    [ "$attempt" -lt 5 ] || { cat "$work/start.err" >&2; exit 1; }
  done
  [ "${TLS12:-0}" = 1 ] && port=$legacy_port
  base=https://127.0.0.1:$port
  ca=$srv/certs/ca.pem
fi
head -c $((16 * 1048576)) /dev/urandom > "$work/body.bin"
tck=$(getconf CLK_TCK)

# The least a client can spend per GB it moves over TLS: decrypting or encrypting it (AES-128-GCM
# on 16 KiB records, OpenSSL's own count of its CPU time) and one copy between the kernel and the
# program (a cache-sized rep-movsb copy, the kernel's way; perf's count of wall time, the best of
# three). Measured here under the same load as the clients: the cipher's part again before every
# round, since on a shared machine it moves twofold within minutes, and each run is set against
# its own round's.
floor_aes() {
  openssl speed -evp aes-128-gcm -bytes 16384 -seconds 2 2>/dev/null |
    awk '/^AES-128-GCM/ {v = $NF; sub("k", "", v); printf "%.4f", 1e9 / (v * 1000)}'
}
floor_copy=-
if command -v perf >/dev/null; then
  floor_copy=$(for _ in 1 2 3; do perf bench mem memcpy -f x86-64-movsb -s 1MB -l 2000 2>/dev/null; done |
               awk '/GB\/sec/ {if ($1 > best) best = $1} END {if (best) printf "%.4f", 1 / best; else print "-"}')
fi

# CPU ticks (user + system) of the given processes; gone processes count nothing. In APART mode
# the server's cost is its cores' busy time instead (apart.sh).
process_ticks() {
  local total=0 pid fields
  for pid in "$@"; do
    fields=$(cut -d')' -f2- "/proc/$pid/stat" 2>/dev/null) || continue
    # After the command name: field 12 is utime, 13 stime (14 and 15 of the whole line).
    total=$((total + $(awk '{print $12 + $13}' <<<"$fields")))
  done
  echo "$total"
}
user_sys_ticks() { cut -d')' -f2- "/proc/$1/stat" | awk '{print $12, $13}'; }
workers() { pgrep -P "$(cat "$srv/nginx.pid")" | tr '\n' ' '; }
declare -F server_ticks >/dev/null || server_ticks() { process_ticks $(workers); }
# The server's packet counters and what they say about a run (apart.sh; nothing on loopback).
declare -F wire_counters >/dev/null || wire_counters() { :; }
declare -F wire_note >/dev/null || wire_note() { :; }
now() { date +%s.%N; }
json_field() { sed -n "s/.*\"$2\":\"\{0,1\}\([^,\"}]*\).*/\1/p" <<<"$1"; }

# Bytes the server says it sent for downloads since the log was last cleared: in-flight bytes of
# transfers cut at the end count too, for both clients alike. A cross-check only: nginx logs a
# discarded upload body as nothing, so uploads show "-".
logged_bytes() {
  if [ "$1" = download ] && [ -f "$srv/access.log" ]; then
    awk '$2 == "GET" {s += $7} END {printf "%.0f", s}' "$srv/access.log"
  else
    echo -
  fi
}

# Bytes on the client's live connections to the server, from the kernel: curl keeps its
# connections for the whole run, so this is everything it moved (TLS framing included, ~0.2 %).
socket_bytes() {
  local field=$1
  "${client[@]}" ss -tinH state established "( dport = :$port )" |
    grep -o "$field:[0-9]*" | awk -F: '{s += $2} END {printf "%.0f", s}'
}

# The TLS version and cipher the server logged for the run's first request.
logged_cipher() {
  [ -f "$srv/access.log" ] || { echo -; return; }
  awk 'NR == 1 {print $10 "/" $11; exit} END {if (NR == 0) print "-"}' "$srv/access.log"
}
# Empties the server's log before a run (the namespaced server of APART mode keeps none).
clear_log() { [ ! -f "$srv/access.log" ] || : > "$srv/access.log"; }

results=$work/results.txt
: > "$results"
record() {  # direction client bytes seconds cpu_user cpu_sys server_cpu log_bytes [note]
  awk -v d="$1" -v c="$2" -v b="$3" -v t="$4" -v u="$5" -v s="$6" -v sv="$7" -v lb="$8" \
      -v fl="$round_floor" -v ci="$(logged_cipher)" 'BEGIN {
    gb = b / 1e9
    printf "%s %s %.3f %.4f %.4f %.4f %s %.4f %s\n", d, c, b * 8 / t / 1e9, (u + s) / gb, sv / gb, t, lb, fl, ci
  }' >> "$results"
  tail -n1 "$results" | awk -v note="${9:+, $9}" '{printf "  %-8s %-6s %7.2f Gbit/s  client %.3f CPU-s/GB (%.2fx floor)  server %.3f CPU-s/GB  (%.2f s, server log %s B, %s%s)\n", $1, $2, $3, $4, $4 / $8, $5, $6, $7, $9, note}' >&2
}

run_engine() {  # direction [client name] [mrv_phase_bench]
  local s0 s1 w0 w1 out
  clear_log
  w0=$(wire_counters)
  s0=$(server_ticks)
  out=$("${client[@]}" env SSL_CERT_FILE="$ca" SSL_CERT_DIR= "${3:-$bench_bin}" --phase "$1" \
        --server "$base" --threads "$conns" --seconds "$secs")
  s1=$(server_ticks)
  w1=$(wire_counters)
  sleep 0.3  # nginx logs a request when its connection is done with
  record "$1" "${2:-engine}" "$(json_field "$out" bytes)" "$(json_field "$out" seconds)" \
    "$(json_field "$out" cpu_user)" "$(json_field "$out" cpu_sys)" \
    "$(awk -v a="$s0" -v b="$s1" -v t="$tck" 'BEGIN {print (b - a) / t}')" \
    "$(logged_bytes "$1")" "$(wire_note "$1" "$w0" "$w1")"
}

run_curl() {  # direction
  local s0 s1 w0 w1 t0 t1 bytes usage common=("${client[@]}" curl -s --no-progress-meter --cacert "$ca"
    --parallel --parallel-immediate --parallel-max "$conns" -o /dev/null "${curl_ciphers[@]}")
  clear_log
  w0=$(wire_counters)
  s0=$(server_ticks)
  t0=$(now)
  # More transfers than the time allows; the run is cut at the deadline like the engine's phase.
  if [ "$1" = download ]; then
    "${common[@]}" "$base/garbage.php?r=[1-$((20 * secs + conns))]" &
  else
    # A length up front and no 100-continue round trip: the same request the engine sends.
    "${common[@]}" -H 'Expect:' -H 'Content-Type: application/octet-stream' \
      --data-binary "@$work/body.bin" "$base/empty.php?r=[1-$((400 * secs))]" &
  fi
  curl_pid=$!
  sleep "$secs"
  t1=$(now)
  if [ "$1" = download ]; then bytes=$(socket_bytes bytes_received); else bytes=$(socket_bytes bytes_sent); fi
  usage=$(user_sys_ticks "$curl_pid")
  s1=$(server_ticks)
  w1=$(wire_counters)
  kill "$curl_pid" 2>/dev/null || true
  wait "$curl_pid" 2>/dev/null || true
  curl_pid=
  sleep 0.3
  record "$1" curl "$bytes" "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" \
    "$(awk -v x="${usage% *}" -v t="$tck" 'BEGIN {print x / t}')" \
    "$(awk -v x="${usage#* }" -v t="$tck" 'BEGIN {print x / t}')" \
    "$(awk -v a="$s0" -v b="$s1" -v t="$tck" 'BEGIN {print (b - a) / t}')" \
    "$(logged_bytes "$1")" "$(wire_note "$1" "$w0" "$w1")"
}

run_baseline() { run_engine "$1" baseline "$baseline_bin"; }

echo "loopback: nginx ($nginx_workers workers, TLS, $body_mib MiB downloads) on $base, $conns connections, $secs s per run, $rounds rounds" >&2
curl_ciphers=()
if [ "${SAME_CIPHER:-0}" = 1 ]; then
  # The lists src/net/tls_context.cpp gives OpenSSL.
  curl_ciphers=(--ciphers 'ECDHE+AESGCM+AES128:ALL:!COMPLEMENTOFDEFAULT:!eNULL'
                --tls13-ciphers 'TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256')
  echo "curl offers the engine's cipher order" >&2
fi
echo "floor: one copy $floor_copy CPU-s/GB (perf bench; - without perf), AES-128-GCM before every round" >&2
clients=(run_engine run_curl)
[ -z "$baseline_bin" ] || clients+=(run_baseline)
for ((r = 1; r <= rounds; r++)); do
  round_floor=$(awk -v a="$(floor_aes)" -v c="$floor_copy" 'BEGIN {printf "%.4f", a + (c == "-" ? 0 : c)}')
  echo "round $r/$rounds (load average $(cut -d' ' -f1-3 /proc/loadavg); floor $round_floor CPU-s/GB)" >&2
  for dir in "${directions[@]}"; do
    # Odd rounds in order, even rounds the other way round: no client always goes first.
    for ((i = 0; i < ${#clients[@]}; i++)); do
      if ((r % 2)); then "${clients[i]}" "$dir"; else "${clients[${#clients[@]} - 1 - i]}" "$dir"; fi
    done
  done
done

echo
echo "loopback, $conns connections, $secs s per run, mean of $rounds runs each"
awk -v workers="$nginx_workers" -v copy="$floor_copy" '
  { k = $1 " " $2; n[k]++; g[k] += $3; c[k] += $4; s[k] += $5; x[k] += $4 / $8; ciph[k] = $9
    if (!fmin || $8 < fmin) fmin = $8; if ($8 > fmax) fmax = $8; fsum += $8; fn++ }
  END {
    floor = fsum / fn
    printf "floor (AES-128-GCM + one copy %s): %.3f CPU-s/GB, %.3f to %.3f over the rounds; x floor is each run against its round'"'"'s\n", copy, floor, fmin, fmax
    for (k in ciph) printf "  %s: %s\n", k, ciph[k]
    print ""
    printf "%-9s %-12s %8s %14s %14s %9s\n", "direction", "client", "Gbit/s", "client CPU-s/GB", "server CPU-s/GB", "x floor"
    split("download upload", dirs, " ")
    for (i = 1; i <= 2; i++) {
      d = dirs[i]; e = d " engine"; k = d " curl"
      if (!n[e] || !n[k]) continue
      printf "%-9s %-12s %8.2f %14.3f %14.3f %8.2fx\n", d, "engine", g[e] / n[e], c[e] / n[e], s[e] / n[e], x[e] / n[e]
      printf "%-9s %-12s %8.2f %14.3f %14.3f %8.2fx\n", d, "curl", g[k] / n[k], c[k] / n[k], s[k] / n[k], x[k] / n[k]
      tr = (g[e] / n[e]) / (g[k] / n[k]); cr = (c[e] / n[e]) / (c[k] / n[k])
      printf "%-9s %-12s %7.2fx %13.2fx %13.2fx\n", d, "engine/curl", tr, cr, (s[e] / n[e]) / (s[k] / n[k])
      b = d " baseline"
      if (n[b]) {
        printf "%-9s %-12s %8.2f %14.3f %14.3f %8.2fx\n", d, "baseline", g[b] / n[b], c[b] / n[b], s[b] / n[b], x[b] / n[b]
        printf "%-9s %-12s %7.2fx %13.2fx %13.2fx\n", d, "base/curl", (g[b] / n[b]) / (g[k] / n[k]), (c[b] / n[b]) / (c[k] / n[k]), (s[b] / n[b]) / (s[k] / n[k])
        printf "%-9s %-12s %7.2fx %13.2fx %13.2fx\n", d, "engine/base", (g[e] / n[e]) / (g[b] / n[b]), (c[e] / n[e]) / (c[b] / n[b]), (s[e] / n[e]) / (s[b] / n[b])
      }
      cost[d] = sprintf("%s client cost %s (engine %.2fx the floor, <= 1.50x)", d,
                        x[e] / n[e] <= 1.5 ? "meets" : "misses", x[e] / n[e])
      # The goal in both directions: at least 1.2x the speed of curl for at most 0.7 of its CPU per
      # GB. With one nginx worker the server is the limit: download at least as fast as curl.
      sr = (s[e] / n[e]) / (s[k] / n[k])
      if (workers == 1) {
        if (d == "download")
          goal[d] = sprintf("%s %s (>= 1.00x curl, nginx CPU/GB <= curl'"'"'s, one nginx worker)", d,
                            tr >= 1.0 && sr <= 1.0 ? "meets" : "misses")
      } else {
        met = tr >= 1.2 && cr <= 0.7
        goal[d] = sprintf("%s %s (>= 1.20x curl at <= 0.70x its CPU/GB)", d, met ? "meets" : "misses")
      }
    }
    print ""
    for (i = 1; i <= 2; i++) if (dirs[i] in goal) print "goal: " goal[dirs[i]]
    for (i = 1; i <= 2; i++) if (dirs[i] in cost) print "goal: " cost[dirs[i]]
  }' "$results"
