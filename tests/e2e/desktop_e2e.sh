#!/usr/bin/env bash
# The bench as a desktop starts it from the menu's action "with the virtual
# board" (ork7350-bench --demo), on a bare X server: Xvfb without -noreset
# and with -terminate, which ends when its last client leaves, as an xinit
# session does. The bench is its first client, so a check that connected and
# left before Qt did would end the server under it.
#
#   desktop_e2e.sh BIN_DIR FORM_UI OUT_DIR
#
# Checks the window appears, carries its icon (_NET_WM_ICON) at the desktop
# sizes, 合成 reaches the virtual board the bench started, and a SIGTERM ends
# the bench and its board. Exits 77 (skipped) when Xvfb, xdotool or xprop is
# missing.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 BIN_DIR FORM_UI OUT_DIR" >&2
    exit 2
fi
bin_dir=$1 form_ui=$2 out_dir=$3
for tool in Xvfb xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{bench.out,bench.stderr,xvfb.log,screen-failure.png}
mkdir -p "$work"

. "$(dirname "$0")/benchdriver.sh"
board_pid=''
cleanup() {
    stop_process "$bench_pid"
    stop_process "$board_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
describe_failure() {
    echo "--- the bench's output (the board's lines):"
    cat "$out_dir/bench.out" 2>/dev/null || true
    echo "--- its errors:"
    cat "$out_dir/bench.stderr" 2>/dev/null || true
}
load_controls Command6

# No client may touch the server before the bench: it would reset it on leaving.
Xvfb -displayfd 3 -nolisten tcp -terminate -screen 0 1024x768x24 3>"$work/display" \
    2>"$out_dir/xvfb.log" &
xvfb_pid=$!
wait_until 20 test -s "$work/display" || fail "Xvfb did not start (see $out_dir/xvfb.log)"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

"$bin_dir/ork7350-bench" --demo >"$out_dir/bench.out" 2>"$out_dir/bench.stderr" &
bench_pid=$!
# The bench starts its board once Qt holds its connection: from then on other
# clients may come and go.
board_log="$out_dir/bench.out"
bench_connected() {
    kill -0 "$bench_pid" 2>/dev/null || fail "the bench exited (see $out_dir/bench.stderr)"
    grep -q '^ork7350-vboard: listening on /dev/pts/' "$board_log"
}
wait_until 30 bench_connected || fail "the bench did not start its board"
kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server ended under the bench"
wait_until 30 find_window || fail "the bench's window did not appear"

# The icon at the sizes desktops show (the X property holds up to 128 px).
icons=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
expected_icons=''
for size in 16 22 24 32 48 64 128; do
    expected_icons+="Icon ($size x $size) "
done
[ "$icons" = "$expected_icons" ] || fail "_NET_WM_ICON holds: ${icons:-nothing}"

# COM1 is the board the bench started, its own child.
board_pid=$(cat /proc/"$bench_pid"/task/*/children | tr -s ' ' '\n' | grep . | head -n1) || true
[ -n "$board_pid" ] && tr '\0' ' ' <"/proc/$board_pid/cmdline" | grep -q "ork7350-vboard" ||
    fail "the bench started no virtual board"
click Command6
spoken() { board_events | grep -q '^synthesis GBK "欢迎观看ORK7350语音合成芯片的演示\\r\\n", .* -> 41'; }
wait_until 20 spoken || fail "合成 did not reach the board:"$'\n'"$(board_events)"

kill -TERM "$bench_pid"
wait_until 20 eval '! kill -0 "$bench_pid" 2>/dev/null' || fail "the bench still runs after SIGTERM"
status=0
wait "$bench_pid" || status=$?
bench_pid=''
[ "$status" -eq 0 ] || fail "the bench exited with $status after SIGTERM"
wait_until 10 eval '! kill -0 "$board_pid" 2>/dev/null' || fail "the board outlived the bench"
board_pid=''
echo "passed: the bench on a bare X server with the virtual board, its icon and SIGTERM"
