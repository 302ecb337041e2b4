# Sourced by loopback.sh with APART=1: the server as a machine of its own. nginx runs in a network
# namespace on cores of its own, the clients in another namespace on the other cores, and a veth
# pair joins them. Each end of the pair hands what it receives to its own side's cores (receive
# packet steering), so each side pays for its own network stack, as two machines would; on
# loopback the sender's context does the receiver's TCP work as well. The server's cost is all
# the time its cores were busy (user, system, interrupts), whoever the kernel charged it to.
#
# Uses from loopback.sh: root, work, nginx_workers, body_mib. Sets srv, base, ca, port, client,
# server_ticks and apart_cleanup.

command -v ip >/dev/null && command -v taskset >/dev/null && command -v ethtool >/dev/null ||
  { echo "APART=1 needs ip, taskset and ethtool: run scripts/deps" >&2; exit 1; }
cores=$(nproc)
[ "$cores" -ge 2 ] || { echo "APART=1 needs two cores at least" >&2; exit 1; }
server_cores=$((nginx_workers < cores / 2 ? nginx_workers : cores / 2))
server_cores=$((server_cores < 1 ? 1 : server_cores))
server_cpus=$(seq -s, 0 $((server_cores - 1)))
client_cpus=$(seq -s, "$server_cores" $((cores - 1)))

# A CPU list ("0,1,2") as the hexadecimal mask sysfs takes: 32-bit groups joined by commas.
cpu_mask() {
  local cpu groups=() i mask
  for cpu in ${1//,/ }; do
    i=$((cpu / 32))
    groups[i]=$(( ${groups[i]:-0} | (1 << (cpu % 32)) ))
  done
  mask=
  for ((i = (cores - 1) / 32; i >= 0; i--)); do
    mask+=$(printf '%08x' "${groups[i]:-0}")
    [ "$i" -eq 0 ] || mask+=,
  done
  echo "$mask"
}

# Names carry our pid, so that two runs (or anyone else's namespaces) never collide.
ns_srv=mrvb-asrv-$$
ns_cli=mrvb-acli-$$
veth_srv=mrvas$$
veth_cli=mrvac$$
srv_ip=10.78.0.1
cli_ip=10.78.0.2
port=8443
apart_cleanup() {
  ip netns del "$ns_cli" 2>/dev/null
  ip netns del "$ns_srv" 2>/dev/null
}

ip netns add "$ns_srv"
ip netns add "$ns_cli"
ip link add "$veth_srv" type veth peer name "$veth_cli"
ip link set "$veth_srv" netns "$ns_srv"
ip link set "$veth_cli" netns "$ns_cli"
ip -n "$ns_srv" addr add "$srv_ip/30" dev "$veth_srv"
ip -n "$ns_cli" addr add "$cli_ip/30" dev "$veth_cli"
for side in "$ns_srv $veth_srv $server_cpus" "$ns_cli $veth_cli $client_cpus"; do
  set -- $side
  ip -n "$1" link set lo up
  ip -n "$1" link set "$2" up
  ip netns exec "$1" sh -c "echo $(cpu_mask "$3") > /sys/class/net/$2/queues/rx-0/rps_cpus"
  # Receive offload, as a NIC does it: segments that arrive together reach TCP as one.
  ip netns exec "$1" ethtool -K "$2" gro on >/dev/null
done

srv=$work/srv
mkdir -p "$srv"
certs=$work/certs
"$root/tests/fixtures/make-certs.sh" "$certs"
. "$root/tests/fixtures/link-nginx.sh"
start_link_nginx "$srv" "$ns_srv" "$srv_ip" "$port" "$certs" "$body_mib" "$nginx_workers"
ca=$certs/ca.pem
base=https://$srv_ip:$port
client=(ip netns exec "$ns_cli" taskset -c "$client_cpus")
for ((i = 0; ; i++)); do
  "${client[@]}" curl -s -o /dev/null --cacert "$ca" "$base/empty.php" && [ -s "$srv/nginx.pid" ] &&
    break
  [ $i -lt 100 ] || { echo "nginx did not start:" >&2; cat "$srv/error.log" "$srv/nginx.out" >&2; exit 1; }
  sleep 0.1
done
for pid in $(cat "$srv/nginx.pid") $(pgrep -P "$(cat "$srv/nginx.pid")"); do
  taskset -apc "$server_cpus" "$pid" >/dev/null
done
echo "apart: nginx on cores $server_cpus, clients on cores $client_cpus, joined by a veth pair" >&2

# Busy ticks of the server's cores: user, nice, system, irq and softirq of /proc/stat.
server_ticks() {
  awk -v list="$server_cpus" 'BEGIN {n = split(list, c, ","); for (i = 1; i <= n; i++) want["cpu" c[i]] = 1}
    $1 in want {busy += $2 + $3 + $4 + $7 + $8} END {print busy}' /proc/stat
}

# The server's end of the pair: packets and bytes out and in.
wire_counters() {
  ip netns exec "$ns_srv" cat /sys/class/net/"$veth_srv"/statistics/{tx_packets,rx_packets,tx_bytes,rx_bytes} |
    tr '\n' ' '
}
# What the server's packets per MB moved were over a run: the segments it sent and received (TSO
# and GRO ones count once each), against the bytes of the run's direction.
wire_note() {  # direction before after
  awk -v d="$1" -v a="$2" -v b="$3" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    mb = ((d == "download" ? y[3] - x[3] : y[4] - x[4])) / 1e6
    if (mb > 0) printf "server: %.1f packets out, %.1f in per MB", (y[1] - x[1]) / mb, (y[2] - x[2]) / mb
  }'
}
