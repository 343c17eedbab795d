#!/usr/bin/env bash
# Ctrl-C at the console stops `corvel serve` as `corvel stop` does: it says
# so in its log, closes every database, removes its address file and
# exits 0, and the next server for the same data directory starts.
set -euo pipefail
. "$(dirname "$0")/../../scripts/wine-env"
corvel=$BUILD_DIR/bin/corvel.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/ctrl-c.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "ctrl_c_stop: $*" >&2; [ -f "$work/org/data/server.log" ] && cat "$work/org/data/server.log" >&2; exit 1; }

wine "$corvel" init "Z:$work/org" --org Acme --server Srv1 --admin "Ann Admin" --certifier-password certifier-pw \
  --server-password server-pw --admin-password admin-pw --iterations 1000 --minimum-iterations 1000 >/dev/null
data=$work/org/data
export CORVEL_SERVER_PASSWORD=server-pw

# Starts the server in the background; waits until it has written its address.
start() {
  wine "$corvel" serve "Z:$data" --listen 127.0.0.1:0 >"$work/out-$1.txt" 2>&1 &
  server=$!
  for _ in $(seq 200); do
    [ -s "$data/server.address" ] && return 0
    kill -0 "$server" 2>/dev/null || fail "the server ended before listening: $(cat "$work/out-$1.txt")"
    sleep 0.1
  done
  fail "the server wrote no address within 20 seconds"
}

start first
# Wine turns SIGINT into the console's Ctrl-C event.
kill -INT "$server"
status=0
wait "$server" || status=$?
server=
[ "$status" = 0 ] || fail "the server exited with $status after Ctrl-C"
grep -q "stopped; every database closed" "$data/server.log" || fail "the log does not say the server stopped cleanly"
[ ! -e "$data/server.address" ] || fail "the address file outlived the server"
wine "$corvel" check "Z:$data" >/dev/null || fail "the data directory is not clean after Ctrl-C"

start second
wine "$corvel" stop "Z:$data" >/dev/null || fail "corvel stop failed for the restarted server"
wait "$server" || fail "the restarted server exited with $?"
server=
echo "ctrl_c_stop: passed"
