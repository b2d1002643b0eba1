#!/usr/bin/env bash
# The X server goes away under the bench while frames it echoed are still
# queued for a slow far end: they reach it all the same, as on a close.
#
#   xserver_gone.sh BIN_DIR PLACES OUT_DIR
#
# Exits 77 (skipped) when Xvfb, xdotool, xclip or python3 is missing.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 BIN_DIR PLACES OUT_DIR" >&2
    exit 2
fi
bin_dir=$1 places=$2 out_dir=$3
. "$(dirname "$0")/benchdriver.sh"
require_tools Xvfb xdotool xclip python3

export LC_ALL=C.UTF-8
unset DISPLAY
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{bench.stderr,xvfb.log,screen-failure.png}
mkdir -p "$work"

reader_pid=''
cleanup() {
    stop_process "$bench_pid"
    stop_process "$reader_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
describe_failure() { echo "--- the far end received $(cat "$work/received" 2>/dev/null) bytes"; }

load_controls Command6 Text3
start_x_server "$work"

# The far end: a pty read at 1500 bytes a second (under the 9600 bit/s line's
# 960 bytes of frames a second and its margin), its count kept in a file.
python3 - "$work/pty" "$work/received" <<'EOF' &
import os, pty, sys, time, tty

master, slave = pty.openpty()
tty.setraw(master)
tty.setraw(slave)


def publish(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.rename(path + ".new", path)


publish(sys.argv[1], os.ttyname(slave))
total = 0
while True:
    try:
        total += len(os.read(master, 15))
    except BlockingIOError:
        pass
    publish(sys.argv[2], str(total))
    time.sleep(0.01)
EOF
reader_pid=$!
wait_until 10 test -s "$work/pty" || fail "the far end's pty did not appear"

runtime_dir="$work/runtime"
mkdir -m 700 "$runtime_dir"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime_dir" XDG_CONFIG_HOME="$work/config" \
    ORK7350_COM1="$(cat "$work/pty")" \
    "$bin_dir/ork7350-bench" >/dev/null 2>"$out_dir/bench.stderr" &
bench_pid=$!
wait_until 30 find_window || fail "the bench's window did not appear"

# Ten frames of 4096 bytes (5000 letters, cut to 4091 text bytes), 43 s of
# line at 9600 bit/s: the pty takes some, the rest waits in the bench.
paste_letters 5000
for _ in $(seq 10); do
    click Command6
done
frames_bytes=$((10 * 4096))
queued() { (($(cat "$work/received") > 1000)); }
wait_until 20 queued || fail "the frames did not start to leave"
sleep 1

stop_process "$xvfb_pid"
xvfb_pid=''
gone_at=$SECONDS
received_at_loss=$(cat "$work/received")
wait_until 90 eval '! kill -0 "$bench_pid" 2>/dev/null' || fail "the bench did not end without its X server"
wait "$bench_pid" 2>/dev/null || true
bench_pid=''
echo "X server gone with $received_at_loss of $frames_bytes bytes at the far end; the bench ended" \
    "$((SECONDS - gone_at)) s later"
all_received() { (($(cat "$work/received") >= frames_bytes)); }
# What the bench handed on before it ended waits in the pty for the reader.
wait_until 40 all_received || fail "the far end received $(cat "$work/received") of $frames_bytes bytes"
echo "all $frames_bytes bytes received"
