# Sourced by scripts/run and the benchmarks: the tests' nginx as a test server and the dev site
# offering it in its catalogue, both over HTTPS with a throw-away certificate authority, on
# loopback ports below the ephemeral range.
#
#   start_local_site WORK BUILD [WORKERS=2] [DOWNLOAD_MIB=64]
# sets `site` (the dev site's address), `port` (nginx's) and `certs` (the CA is $certs/ca.pem);
# stop_local_site ends both. WORK must be a folder nginx's workers can read (mode 755).

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

pick_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 12000))  # below the ephemeral range, where outgoing connections live
    port_is_free "$p" && [ "$p" != "${1:-}" ] && { echo "$p"; return; }
  done
}

start_local_site() {
  local work=$1 build=$2 workers=${3:-2} mib=${4:-64}
  local_site_work=$work
  port=$(pick_port)
  "$(dirname "${BASH_SOURCE[0]}")/../tests/fixtures/start-nginx.sh" "$work/server" "$port" \
    "$(pick_port "$port")" "$workers" "$mib"
  certs=$work/server/certs
  "$build/tools/devsite/miravel-devsite" --port 0 --cert "$certs/server.pem" \
    --key "$certs/server.key" --test-server "https://127.0.0.1:$port" --quiet \
    >"$work/site.out" 2>"$work/site.err" &
  local_site_pid=$!
  site=
  for _ in $(seq 100); do
    site=$(sed -n 's/^listening on //p' "$work/site.out")
    [ -n "$site" ] && return 0
    sleep 0.05
  done
  echo "the dev site did not start:" >&2
  cat "$work/site.err" >&2
  return 1
}

stop_local_site() {
  [ -n "${local_site_pid:-}" ] && kill "$local_site_pid" 2>/dev/null || true
  local pidfile=${local_site_work:-/nonexistent}/server/nginx.pid
  [ -s "$pidfile" ] && kill -QUIT "$(cat "$pidfile")" 2>/dev/null || true
}
