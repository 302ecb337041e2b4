# shellcheck shell=bash disable=SC2034
# Sourced. Real servers on this machine's loopback for the Windows programs under Wine; both stop
# when the script exits.
#   start_nginx <work folder>: nginx with a test CA, and the same files behind a certificate of
#     another CA. Sets NGINX_BASE, NGINX_ROGUE_BASE and CA_PEM.
#   start_devsite <work folder> <dev site program> [options...]: the dev site with the same CA.
#     Sets DEVSITE_BASE; its log goes to "<work folder>/devsite.err".
SERVERS_PIDS=()
SERVERS_NGINX_PID_FILE=

start_nginx() {
  local work=$1 here port rogue_port
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  trap stop_servers EXIT
  SERVERS_NGINX_PID_FILE=$work/nginx/nginx.pid
  # A port found free can be taken before nginx binds it: new ones are tried.
  local attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    rogue_port=$(free_port)
    "$here/../fixtures/start-nginx.sh" "$work/nginx" "$port" "$rogue_port" 1 8 && break
    [ "$attempt" -lt 5 ] || return 1
  done
  CA_PEM=$work/nginx/certs/ca.pem
  NGINX_BASE=https://127.0.0.1:$port
  NGINX_ROGUE_BASE=https://127.0.0.1:$rogue_port
}

start_devsite() {
  local work=$1 devsite=$2
  shift 2
  [ -x "$devsite" ] || { echo "no dev site program at $devsite: build the debug preset first" >&2; return 1; }
  trap stop_servers EXIT
  # Its first line names its address.
  : > "$work/devsite.out"
  "$devsite" --port 0 --cert "$work/nginx/certs/server.pem" --key "$work/nginx/certs/server.key" \
    "$@" > "$work/devsite.out" 2> "$work/devsite.err" &
  SERVERS_PIDS+=($!)
  for _ in $(seq 100); do
    grep -q '^listening on ' "$work/devsite.out" && break
    sleep 0.1
  done
  DEVSITE_BASE=$(sed -n 's/^listening on //p' "$work/devsite.out" | tr -d '\r')
  [ -n "$DEVSITE_BASE" ] || { echo "the dev site did not start:" >&2; cat "$work/devsite.err" >&2; return 1; }
}

stop_servers() {
  local pid
  for pid in "${SERVERS_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ ! -s "$SERVERS_NGINX_PID_FILE" ] || kill -QUIT "$(cat "$SERVERS_NGINX_PID_FILE")" 2>/dev/null || true
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
