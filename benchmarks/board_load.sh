#!/usr/bin/env bash
# The results board under load, on the loopback interface only, beside nginx serving the same
# pages as static files:
#   - wrk, 200 connections on / for 10 s, while 500 event streams are open and a new results
#     file is renamed into the folder half-way: no error, every stream gets the change;
#   - wrk, 100 connections on / for 10 s, against the board and against nginx: requests a
#     second and the 99th-percentile latency (goal: at least half nginx's rate, at most twice
#     its p99);
#   - the board's peak memory (VmHWM) over the run.
#   benchmarks/board_load.sh [BUILD_DIR] [--emulator=qemu-aarch64]
# With a cross build's folder (build-arm64) the board runs under qemu-user (binfmt_misc, or the
# emulator given); wrk and nginx stay native, so the comparison is of the board alone.
# Needs wrk, nginx, curl and python3 (tools/setup_deps.sh --bench).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
emulator=""
for arg in "${@:2}"; do
  case "$arg" in --emulator=*) emulator=${arg#--emulator=} ;; esac
done
src=$(cd "$(dirname "$0")/.." && pwd)
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "board_load.sh needs $tool (tools/setup_deps.sh --bench)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-board-load.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A season of six contests of the example's four pilots, each under other names.
mkdir -p "$work/contest"
for n in 1 2 3 4 5 6; do
  sed -e "s/Alice/Alic$n/g" -e "s/Bruno/Brun$n/g" "$src/docs/example_results.txt" \
    >"$work/contest/ZOL000$n.txt"
done

$emulator "$build/kstx-results" --dir="$work/contest" serve --listen=127.0.0.1:0 \
  >"$work/board.out" 2>&1 &
board=$!
pids+=("$board")
port=""
for _ in $(seq 300); do
  port=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/board.out" | head -1 | cut -d: -f3) || true
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/board.out"; echo "the board did not start" >&2; exit 1; }
url="http://127.0.0.1:$port"
peak() { awk '/VmHWM/ { print $2 }' "/proc/$board/status"; }

# The same pages as static files for nginx, on another loopback port.
mkdir -p "$work/static/contest" "$work/static/pilot" "$work/nginx"
for page in / /season /board.css /board.js /page.css /qr.svg /contest/1 /contest/6; do
  out="$work/static$page"
  [ "$page" = / ] && out="$work/static/index.html"
  curl -sf "$url$page" -o "$out"
done
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Started as root, nginx's workers would drop to a user that cannot read the scratch folder.
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { text/html html; text/css css; text/javascript js; image/svg+xml svg; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/static;
    add_header Content-Security-Policy "default-src 'self'";
    add_header X-Content-Type-Options nosniff;
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
pids+=("$!")
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$nginx_port/" -o /dev/null && break; sleep 0.1; done
cmp -s <(curl -s "http://127.0.0.1:$nginx_port/") "$work/static/index.html" ||
  { echo "nginx does not serve the board's page" >&2; exit 1; }

run_wrk() {  # connections url -> "rps p99_ms errors"
  wrk -t4 -c"$1" -d10s --latency "$2" >"$work/wrk.txt" 2>&1
  awk '
    /Requests\/sec/ { rps = $2 }
    /^ +99%/ { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) } else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 } p99 = v }
    /Socket errors|Non-2xx/ { errors = errors $0 "; " }
    END { printf "%s %s %s\n", rps, p99, (errors == "" ? "none" : errors) }' "$work/wrk.txt"
}

# 500 streams and 200 connections while a new results file arrives.
python3 "$src/benchmarks/board_stream_clients.py" "$port" 500 "$work/ready" "$work/changed" 40 \
  >"$work/streams.json" &
streams=$!
pids+=("$streams")
for _ in $(seq 300); do [ -f "$work/ready" ] && break; sleep 0.1; done
[ -f "$work/ready" ] || { echo "the 500 streams did not all open" >&2; exit 1; }
( sleep 5
  sed -e "s/Alice/Alic7/g" -e "s/Bruno/Brun7/g" "$src/docs/example_results.txt" >"$work/contest/.new"
  python3 -c 'import time; print(time.time())' >"$work/changed"
  mv "$work/contest/.new" "$work/contest/ZOL0007.txt" ) &
read -r rps200 p99200 errors200 < <(run_wrk 200 "$url/")
wait "$streams" || true
read -r rps_board p99_board errors_board < <(run_wrk 100 "$url/")
read -r rps_nginx p99_nginx errors_nginx < <(run_wrk 100 "http://127.0.0.1:$nginx_port/")
memory=$(peak)

echo "results board load on 127.0.0.1 ($(uname -m)${emulator:+, under $emulator}$( [ -z "$emulator" ] && file -L "$build/kstx-results" | grep -q aarch64 && echo ', arm64 under qemu-user binfmt'))"
echo "  200 connections + 500 event streams: $rps200 requests/s, p99 $p99200 ms, errors: $errors200"
echo "  event streams: $(cat "$work/streams.json")"
echo "  100 connections, board: $rps_board requests/s, p99 $p99_board ms, errors: $errors_board"
echo "  100 connections, nginx: $rps_nginx requests/s, p99 $p99_nginx ms, errors: $errors_nginx"
echo "  board's peak memory: $memory kB"
awk -v b="$rps_board" -v n="$rps_nginx" -v pb="$p99_board" -v pn="$p99_nginx" 'BEGIN {
  printf "  board/nginx: %.2f of the rate (goal >= 0.5), %.2f of the p99 (goal <= 2)\n", b / n, pb / pn }'
