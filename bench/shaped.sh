#!/usr/bin/env bash
# Accuracy on a rate-limited link: a client and a server namespace joined through a router
# namespace whose two ports are shaped with htb at the same rate (the bottleneck and its queue sit
# in the network, as at a modem, not in either end's own stack), nginx (TLS) and an iperf3 server
# on the server side. iperf3's goodput is the
# reference; miravel-cli measures the same link, and the table shows how far apart they are.
#
# Usage (root): bench/shaped.sh [rate-Mbit/s ...]          default: 100 500
# Env:   MIRAVEL_BUILD  build folder holding src/cli/miravel-cli (default build/release)
#        SECONDS_PER_RUN  length of every iperf3 run and of each engine phase (default 10)
#        DIAG=1         also run each phase alone through bench/mrv_phase_bench and show what its
#                       byte counters saw (steady average after the warm-up) and how many bytes
#                       sat unsent in the client's socket buffers, once a second
#        LATENCY=1      also compare the engine's latency under load with ICMP echo across the
#                       same link (ping -i 0.1 during each phase, after its warm-up), the idle
#                       ping with an idle ICMP ping, and each phase's speed with and without the
#                       prober (mrv_phase_bench --no-loaded-probe); and each phase's
#                       responsiveness (RPM) with what TCP saw of the load connections
#        IPERF_STREAMS=N  parallel iperf3 streams (default 1; 32 compares like with like at high
#                       rates, where many flows share the queue less well than one)
#        QUEUE=N        packets of 1514 bytes the router's queue holds each way (default 1000, 120 ms at
#                       100 Mbit/s: a deep queue that fills under load; e.g. 100 for a short one)
#        DELAY=MS       round trip the link adds, in ms (default 0: none), as a long path has; see
#                       "The delayed link" below
#        BASELINE=DIR   another build folder whose miravel-cli measures the same link right after
#                       this one's, for a side-by-side comparison in one run
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "needs root: it creates network namespaces" >&2; exit 1; }
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(100 500)
build=${MIRAVEL_BUILD:-$root/build/release}
cli_bin=$build/src/cli/miravel-cli
bench_bin=$build/bench/mrv_phase_bench
run_secs=${SECONDS_PER_RUN:-10}
[ -x "$cli_bin" ] || { echo "no $cli_bin: build first (scripts/build release)" >&2; exit 1; }
delay=${DELAY:-0}
[[ $delay =~ ^[0-9]+$ ]] || { echo "DELAY is a round trip in whole ms, not '$delay'" >&2; exit 1; }
baseline_bin=
if [ -n "${BASELINE:-}" ]; then
  baseline_bin=$BASELINE/src/cli/miravel-cli
  [ -x "$baseline_bin" ] || { echo "no $baseline_bin" >&2; exit 1; }
fi
tools=(nginx iperf3 curl ip tc openssl ping)
[ "$delay" -gt 0 ] && tools+=(vde_switch wirefilter chrt)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "needs $tool: run scripts/deps" >&2; exit 1; }
done

# Names carry our pid, so that two runs (or anyone else's namespaces) never collide.
ns_srv=mrvb-srv-$$
ns_cli=mrvb-cli-$$
ns_rtr=mrvb-rtr-$$
ns_far=mrvb-far-$$  # with DELAY: the client's router, at the far end of the delay
veth_srv=mrvs$$
veth_cli=mrvc$$
rtr_srv=mrvrs$$  # the router's port toward the server: its queue holds uploads (without DELAY)
rtr_cli=mrvrc$$  # toward the client: downloads (with DELAY, the router's end of the wire)
far_rtr=mrvfr$$  # with DELAY: the client's router toward the router: uploads
far_cli=mrvfc$$  # with DELAY: the client's router toward the client
srv_ip=10.77.0.1
rtr_srv_ip=10.77.0.2
rtr_cli_ip=10.77.0.5
if [ "$delay" -gt 0 ]; then
  far_rtr_ip=10.77.0.6
  far_cli_ip=10.77.0.9
  cli_ip=10.77.0.10
else
  cli_ip=10.77.0.6
fi
port=8443
iperf_port=5201

work=$(mktemp -d /tmp/mrv-bench-shaped.XXXXXX)
chmod 755 "$work"  # nginx's workers run unprivileged and must reach www/
iperf_pid=
cleanup() {
  [ -n "$iperf_pid" ] && kill "$iperf_pid" 2>/dev/null
  [ -s "$work/nginx.pid" ] && kill -QUIT "$(cat "$work/nginx.pid")" 2>/dev/null
  for pidfile in "$work"/vde-*.pid; do
    if [ -s "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null; fi
  done
  sleep 0.2
  ip netns del "$ns_far" 2>/dev/null
  ip netns del "$ns_cli" 2>/dev/null
  ip netns del "$ns_srv" 2>/dev/null
  ip netns del "$ns_rtr" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_srv() { ip netns exec "$ns_srv" "$@"; }
in_cli() { ip netns exec "$ns_cli" "$@"; }
in_rtr() { ip netns exec "$ns_rtr" "$@"; }
in_far() { ip netns exec "$ns_far" "$@"; }

# The delayed link: the router and the client's own router are joined by a wire in user space, a
# tap and a vde_switch at each end with wirefilter between them holding every frame for half the
# round trip each way. Each end's queue sits in front of the wire (downloads in the router, uploads
# in the client's router), so the wire only ever carries the shaped rate. The wire is three
# processes forwarding every frame through datagram sockets: a connected one queues only
# net.unix.max_dgram_qlen datagrams (10 by default) and drops the rest, and on a loaded machine a
# forwarder that waits for a core drops whole bursts, so the namespaces raise that limit and the
# forwarders run at a real-time priority (they sleep in poll between frames).
start_wire() {
  local end
  for end in "$ns_rtr $rtr_cli rtr" "$ns_far $far_rtr far"; do
    set -- $end
    ip netns exec "$1" sysctl -qw net.unix.max_dgram_qlen=4096
    ip netns exec "$1" vde_switch --tap "$2" --sock "$work/vde-$3.sock" --daemon \
      --pidfile "$work/vde-$3.pid" </dev/null >/dev/null
  done
  in_rtr wirefilter --vde-plug "$work/vde-rtr.sock:$work/vde-far.sock" \
    --delay "$(awk -v d="$delay" 'BEGIN {print d / 2}')" --daemon --pidfile "$work/vde-wire.pid"
  local pidfile
  for pidfile in "$work"/vde-{rtr,far,wire}.pid; do
    local tries=0
    until [ -s "$pidfile" ]; do
      [ $((tries++)) -lt 100 ] || { echo "no $pidfile: the wire did not start" >&2; exit 1; }
      sleep 0.05
    done
    chrt --rr --pid 20 "$(cat "$pidfile")"
  done
}

# The link: server — router — client, or with DELAY server — router ~ wire ~ client's router —
# client.
ip netns add "$ns_srv"
ip netns add "$ns_cli"
ip netns add "$ns_rtr"
ip link add "$veth_srv" type veth peer name "$rtr_srv"
ip link set "$veth_srv" netns "$ns_srv"
ip link set "$rtr_srv" netns "$ns_rtr"
ip -n "$ns_srv" addr add "$srv_ip/30" dev "$veth_srv"
ip -n "$ns_rtr" addr add "$rtr_srv_ip/30" dev "$rtr_srv"
if [ "$delay" -gt 0 ]; then
  ip netns add "$ns_far"
  start_wire
  ip link add "$veth_cli" type veth peer name "$far_cli"
  ip link set "$veth_cli" netns "$ns_cli"
  ip link set "$far_cli" netns "$ns_far"
  ip -n "$ns_far" addr add "$far_rtr_ip/30" dev "$far_rtr"
  ip -n "$ns_far" addr add "$far_cli_ip/30" dev "$far_cli"
  links=("$ns_srv $veth_srv" "$ns_cli $veth_cli" "$ns_rtr $rtr_srv" "$ns_rtr $rtr_cli"
         "$ns_far $far_rtr" "$ns_far $far_cli")
  cli_gateway=$far_cli_ip
  shaped_ports=("$ns_rtr $rtr_cli" "$ns_far $far_rtr")
else
  ip link add "$veth_cli" type veth peer name "$rtr_cli"
  ip link set "$veth_cli" netns "$ns_cli"
  ip link set "$rtr_cli" netns "$ns_rtr"
  links=("$ns_srv $veth_srv" "$ns_cli $veth_cli" "$ns_rtr $rtr_srv" "$ns_rtr $rtr_cli")
  cli_gateway=$rtr_cli_ip
  shaped_ports=("$ns_rtr $rtr_srv" "$ns_rtr $rtr_cli")
fi
ip -n "$ns_cli" addr add "$cli_ip/30" dev "$veth_cli"
ip -n "$ns_rtr" addr add "$rtr_cli_ip/30" dev "$rtr_cli"
for pair in "${links[@]}"; do
  set -- $pair
  # For latency, one segment per packet, as on a real line: a queue's length in packets is then
  # its depth in bytes and in time (a 64 KiB GSO packet would count as one). Forwarding single
  # segments costs too much CPU above a few hundred Mbit/s on two cores, so throughput runs keep GSO.
  [ "${LATENCY:-0}" = 1 ] && ip -n "$1" link set "$2" gso_max_segs 1
  ip -n "$1" link set "$2" up
  ip -n "$1" link set lo up
done
ip -n "$ns_srv" route add default via "$rtr_srv_ip"
ip -n "$ns_cli" route add default via "$cli_gateway"
in_rtr sysctl -qw net.ipv4.ip_forward=1
if [ "$delay" -gt 0 ]; then
  in_far sysctl -qw net.ipv4.ip_forward=1
  ip -n "$ns_far" route add default via "$rtr_cli_ip"
  ip -n "$ns_rtr" route add "$cli_ip/32" via "$far_rtr_ip"
fi
for shaped in "${shaped_ports[@]}"; do
  set -- $shaped
  ip netns exec "$1" tc qdisc add dev "$2" root handle 1: htb default 10
  ip netns exec "$1" tc class add dev "$2" parent 1: classid 1:10 htb rate "${rates[0]}mbit" \
    ceil "${rates[0]}mbit" quantum 60000
  # In bytes: a GSO packet takes the room of the segments it carries.
  ip netns exec "$1" tc qdisc add dev "$2" parent 1:10 handle 10: bfifo limit $((${QUEUE:-1000} * 1514))
done
set_rate() {
  local shaped ns dev
  for shaped in "${shaped_ports[@]}"; do
    read -r ns dev <<<"$shaped"
    ip netns exec "$ns" tc class change dev "$dev" parent 1: classid 1:10 htb rate "$1mbit" \
      ceil "$1mbit" quantum 60000
  done
}

# A certificate for the server's address from the tests' CA, so that the client verifies it as
# it would any real server.
certs=$work/certs
"$root/tests/fixtures/make-certs.sh" "$certs"
. "$root/tests/fixtures/link-nginx.sh"
start_link_nginx "$work" "$ns_srv" "$srv_ip" "$port" "$certs" 128
ip netns exec "$ns_srv" iperf3 -s -B "$srv_ip" -p "$iperf_port" >"$work/iperf3-server.log" 2>&1 &
iperf_pid=$!
for ((i = 0; ; i++)); do
  in_cli curl -s -o /dev/null --cacert "$certs/ca.pem" "https://$srv_ip:$port/empty.php" &&
    [ -s "$work/nginx.pid" ] && break
  [ $i -lt 100 ] || { echo "nginx did not start:" >&2; cat "$work/error.log" "$work/nginx.out" >&2; exit 1; }
  sleep 0.1
done

# Receiver goodput of an iperf3 run, in Mbit/s; the first second (slow start) is left out.
iperf_mbps() {
  in_cli iperf3 -c "$srv_ip" -p "$iperf_port" -t "$run_secs" -O 1 -J -P "${IPERF_STREAMS:-1}" "$@" |
    awk '/"sum_received"/ {f = 1} f && /"bits_per_second"/ {gsub(/[^0-9.e+]/, "", $2); printf "%.1f", $2 / 1e6; exit}'
}
json_number() { sed -n "s/.*\"$2\":\([0-9.eE+-]*\).*/\1/p" <<<"$1"; }

# Unsent bytes in every TCP socket of the client side (closed ones still draining included).
send_queue_mb() {
  in_cli ss -tnH | awk '{s += $3} END {printf "%.1f", s / 1048576}'
}

# One phase through mrv_phase_bench with the connection counts the command line uses by default.
diag_phase() {  # phase threads
  local out q=()
  in_cli env -u SSL_CERT_DIR SSL_CERT_FILE="$certs/ca.pem" "$bench_bin" --phase "$1" \
    --threads "$2" --seconds "$run_secs" --server "https://$srv_ip:$port" >"$work/diag.json" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do q+=("$(send_queue_mb)"); sleep 1; done
  wait "$pid" || true
  out=$(cat "$work/diag.json")
  echo "  $1 alone ($2 connections): engine's speed $(json_number "$out" mbps | cut -c1-7)," \
    "its counters' steady average $(json_number "$out" steady_mbps | cut -c1-7) Mbit/s;" \
    "unsent in client sockets, MiB per second: ${q[*]}" >&2
}

# A number of a JSON line, "-" when it is null or missing.
field() {
  local value
  value=$(json_number "$1" "$2")
  echo "${value:--}"
}

# Median of the numbers on stdin.
median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One phase through mrv_phase_bench while ICMP echo runs across the link; prints
# "engine-median engine-p90 probes icmp-median mbps mbps-without-prober icmp-loss
# icmp-median-with-losses-as-1000 rpm rpm-probes tcp-srtt tcp-retransmitted-percent".
latency_phase() {  # phase threads
  local started out icmp icmp_lost icmp_loss warm plain
  warm=$(awk -v s="$run_secs" 'BEGIN {w = 0.3 * s; if (w < 0.5) w = 0.5; if (w > 2) w = 2; print w}')
  # Through `ip netns exec` itself, so that $! is ping's own pid.
  ip netns exec "$ns_cli" ping -n -D -O -i 0.1 "$srv_ip" >"$work/ping.txt" 2>&1 &
  local ping_pid=$!
  started=$(date +%s.%N)
  out=$(in_cli env -u SSL_CERT_DIR SSL_CERT_FILE="$certs/ca.pem" "$bench_bin" --phase "$1" \
    --threads "$2" --seconds "$run_secs" --server "https://$srv_ip:$port")
  kill "$ping_pid" 2>/dev/null; wait "$ping_pid" 2>/dev/null || true
  # Echoes from the end of the warm-up to the end of the phase, as the engine's prober takes them.
  # -O names every echo still unanswered when the next one leaves; one that never got a reply was
  # lost and counts as 1000 ms, as the prober's time-outs do.
  awk -v from="$(awk -v a="$started" -v w="$warm" 'BEGIN {printf "%.6f", a + w}')" \
      -v to="$(awk -v a="$started" -v s="$run_secs" 'BEGIN {printf "%.6f", a + s}')" '
    {t = substr($1, 2, length($1) - 2) + 0; seq = $0; sub(/.*icmp_seq=/, "", seq); sub(/[^0-9].*/, "", seq)}
    /time=/ {rtt = $0; sub(/.*time=/, "", rtt); sub(/ .*/, "", rtt); replied[seq] = 1
             if (t >= from + 0 && t <= to + 0) print "rtt", rtt}
    /no answer yet/ && t >= from + 0 && t <= to + 0 {pending[seq] = 1}
    END {for (seq in pending) if (!(seq in replied)) print "lost", 1000}' "$work/ping.txt" >"$work/echoes.txt"
  icmp=$(awk '$1 == "rtt" {print $2}' "$work/echoes.txt" | median)
  icmp_lost=$(awk '{print $2}' "$work/echoes.txt" | median)
  icmp_loss=$(awk '{n++; if ($1 == "lost") l++} END {if (n == 0) print "nan"; else printf "%.0f%%", l / n * 100}' \
    "$work/echoes.txt")
  plain=$(in_cli env -u SSL_CERT_DIR SSL_CERT_FILE="$certs/ca.pem" "$bench_bin" --no-loaded-probe \
    --phase "$1" --threads "$2" --seconds "$run_secs" --server "https://$srv_ip:$port")
  echo "$(field "$out" loaded_median) $(field "$out" loaded_p90) $(field "$out" loaded_probes)" \
    "$icmp $(field "$out" mbps) $(field "$plain" mbps) $icmp_loss $icmp_lost" \
    "$(field "$out" rpm) $(field "$out" rpm_probes) $(field "$out" tcp_srtt_ms)" \
    "$(field "$out" tcp_retransmitted_percent)"
}

# One run of a miravel-cli across the link; its JSON record.
engine_run() {  # binary
  in_cli env -u SSL_CERT_DIR SSL_CERT_FILE="$certs/ca.pem" LOCALAPPDATA="$work/appdata" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus \
    "$1" --server "https://$srv_ip:$port" --seconds "$run_secs" --json
}

idle_rtt=$(in_cli ping -n -c 20 -i 0.1 "$srv_ip" | sed -n 's/.*time=\([0-9.]*\).*/\1/p' | median)
echo "round trip of the idle link: $idle_rtt ms (DELAY=$delay)" >&2

rows=()
latency_rows=()
for rate in "${rates[@]}"; do
  set_rate "$rate"
  echo "rate $rate Mbit/s: iperf3 download, upload; then miravel-cli ($run_secs s phases)" >&2
  down=$(iperf_mbps -R)
  up=$(iperf_mbps)
  result=$(engine_run "$cli_bin")
  dl=$(json_number "$result" dl)
  ul=$(json_number "$result" ul)
  echo "  iperf3 $down / $up Mbit/s, engine $dl / $ul Mbit/s" >&2
  base_dl=- base_ul=-
  if [ -n "$baseline_bin" ]; then
    base=$(engine_run "$baseline_bin")
    base_dl=$(json_number "$base" dl)
    base_ul=$(json_number "$base" ul)
    echo "  baseline engine $base_dl / $base_ul Mbit/s" >&2
  fi
  if [ "${DIAG:-0}" = 1 ]; then
    diag_phase download 32
    diag_phase upload 24
  fi
  rows+=("$rate $down $up $dl $ul $base_dl $base_ul")
  if [ "${LATENCY:-0}" = 1 ]; then
    idle_icmp=$(in_cli ping -n -c 30 -i 0.1 "$srv_ip" | sed -n 's/.*time=\([0-9.]*\).*/\1/p' | median)
    idle_rpm=$(sed -n 's/.*"idle":{"rpm":\([0-9]*\).*/\1/p' <<<"$result")
    latency_rows+=("$rate idle $(field "$result" ping) - - $idle_icmp - - - - $idle_rpm - - -")
    latency_rows+=("$rate download $(latency_phase download 32)")
    latency_rows+=("$rate upload $(latency_phase upload 24)")
  fi
done

echo
echo "shaped link (htb both ways), idle round trip $idle_rtt ms, $run_secs s runs; difference =" \
  "engine vs iperf3 goodput; ceiling = the TCP payload the rate carries (1448 of every 1514 bytes)"
printf '%-10s %8s %12s %12s %12s %12s %9s %9s' "rate" "ceiling" "iperf3 down" "iperf3 up" \
  "engine dl" "engine ul" "dl diff" "ul diff"
[ -n "$baseline_bin" ] && printf ' %12s %12s %9s %9s' "baseline dl" "baseline ul" "dl diff" "ul diff"
echo
for row in "${rows[@]}"; do
  awk '{printf "%-10s %8.1f %12.1f %12.1f %12.1f %12.1f %+8.1f%% %+8.1f%%", $1 " Mbit/s",
        $1 * 1448 / 1514, $2, $3, $4, $5, ($4 - $2) / $2 * 100, ($5 - $3) / $3 * 100
        if ($6 != "-") printf " %12.1f %12.1f %+8.1f%% %+8.1f%%", $6, $7, ($6 - $2) / $2 * 100,
                              ($7 - $3) / $3 * 100
        printf "\n"}' <<<"$row"
done

if [ ${#latency_rows[@]} -gt 0 ]; then
  echo
  echo "latency under load, queue ${QUEUE:-1000} packets: engine (TCP connect) vs ICMP echo, ms;" \
    "phase speed with and without the prober, Mbit/s"
  printf '%-10s %-9s %9s %9s %7s %9s %18s %6s %11s %8s %9s %7s\n' "rate" "phase" "engine" "p90" \
    "probes" "icmp" "difference" "lost" "icmp+lost" "mbps" "no probe" "diff"
  for row in "${latency_rows[@]}"; do
    awk '{d = ($6 == "nan" || $6 + 0 == 0) ? "-" : sprintf("%+.2f ms %+.1f%%", $3 - $6, ($3 - $6) / $6 * 100);
          s = ($7 == "-" || $8 + 0 == 0) ? "-" : sprintf("%+.2f%%", ($7 - $8) / $8 * 100);
          m = ($7 == "-") ? "-" : sprintf("%.2f", $7); n = ($8 == "-") ? "-" : sprintf("%.2f", $8);
          printf "%-10s %-9s %9s %9s %7s %9s %18s %6s %11s %8s %9s %7s\n", $1 " Mbit/s", $2, $3, $4, $5, $6, d,
                 $9, $10, m, n, s}' <<<"$row"
  done
  echo
  echo "responsiveness, queue ${QUEUE:-1000} packets: RPM of the fresh-connection probes (the idle one"
  echo "from miravel-cli), 60000 / ICMP echo's median for comparison, what TCP saw of the load connections"
  printf '%-10s %-9s %8s %7s %10s %10s %10s\n' "rate" "phase" "rpm" "probes" "icmp rpm" "tcp srtt" \
    "retrans %"
  for row in "${latency_rows[@]}"; do
    awk '{r = ($6 == "nan" || $6 + 0 == 0) ? "-" : sprintf("%.0f", 60000 / $6);
          printf "%-10s %-9s %8s %7s %10s %10s %10s\n", $1 " Mbit/s", $2, $11, $12, r, $13, $14}' <<<"$row"
  done
fi
