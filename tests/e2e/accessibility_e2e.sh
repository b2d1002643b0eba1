#!/usr/bin/env bash
# The bench as a screen reader hears it: the real ork7350-bench in a real X
# server (Xvfb), COM1 on the real virtual board, its window read from a
# private AT-SPI bus by accessible_tree.py.
#
#   accessibility_e2e.sh BIN_DIR PLACES OUT_DIR
#
# Exits 77 (skipped) when Xvfb, xdotool, dbus-run-session, the AT-SPI bus
# launcher or python3-pyatspi is missing.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 BIN_DIR PLACES OUT_DIR" >&2
    exit 2
fi
bin_dir=$1 places=$2 out_dir=$3
. "$(dirname "$0")/benchdriver.sh"
private_atspi_session "$0" "$@"

export LC_ALL=C.UTF-8
unset DISPLAY
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{board.log,board.stderr,bench.stderr,bus.stderr,xvfb.log,screen-failure.png}
mkdir -p "$work"

board_pid='' bus_pid='' listener_pid=''

cleanup() {
    stop_process "$listener_pid"
    stop_process "$bench_pid"
    stop_process "$board_pid"
    stop_process "$bus_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_x_server "$work"
"$bus_launcher" --launch-immediately 2>"$out_dir/bus.stderr" &
bus_pid=$!
start_board "$out_dir/board.log" "$out_dir/board.stderr" || fail "the virtual board did not print its pty"

runtime_dir="$work/runtime"
mkdir -m 700 "$runtime_dir"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    XDG_RUNTIME_DIR="$runtime_dir" XDG_CONFIG_HOME="$work/config" ORK7350_COM1="$board_pty" \
    "$bin_dir/ork7350-bench" >/dev/null 2>"$out_dir/bench.stderr" &
bench_pid=$!
expect_window 30

tree=$(dirname "$0")/accessible_tree.py
timeout 120 /usr/bin/python3 "$tree" tree "$bench_pid" || fail "see above"

# With a reader listening on the bus: Esc on the open list of 发音人 only
# closes it; an entry chosen by the keyboard sends its tag once and the
# reader hears the new entry.
describe_failure() {
    echo "--- the listener heard:"
    cat "$out_dir/heard.log" 2>/dev/null || true
    echo "--- the board logged since the mark:"
    new_board_events
}
/usr/bin/python3 "$tree" listen "$bench_pid" >"$out_dir/heard.log" 2>"$out_dir/listener.stderr" &
listener_pid=$!
wait_until 20 grep -q '^listening' "$out_dir/heard.log" || fail "the listener did not start"
load_controls Combo4
# Esc on the open list only closes it; the list keeps the focus.
mark_board
click Combo4
wait_until 10 popup_open || fail "the list of 发音人 did not open"
xdo key Escape
wait_until 10 popup_closed || fail "Esc did not close the list"
sleep 1
board_shows '' || fail "Esc on the open list sent a frame"
wait_until 10 grep -q '^focus combo box Lenavi$' "$out_dir/heard.log" || fail "发音人 does not have the focus"

mark_board
xdo key alt+Down
wait_until 10 popup_open || fail "the list of 发音人 did not open by its key"
xdo key Down Return
wait_until 10 popup_closed || fail "the list of 发音人 did not close"
expect_board 'synthesis GBK "", tags [m51], speaks 0.000 s -> 41 4F' 20
# A second frame would come within milliseconds.
sleep 1
board_shows 'synthesis GBK "", tags [m51], speaks 0.000 s -> 41 4F' || fail "the choice went out more than once"
wait_until 10 grep -q '^name Orrick$' "$out_dir/heard.log" || fail "the reader did not hear the new entry"
echo "passed in ${SECONDS} s"
