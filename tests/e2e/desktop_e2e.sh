#!/usr/bin/env bash
# The bench as a desktop starts it from the menu's action "with the virtual
# board" (ork7350-bench --demo), where the desktops' defaults make it hard:
#
#   desktop_e2e.sh bare-x  BIN_DIR PLACES OUT_DIR
#       A bare X server: Xvfb without -noreset and with -terminate, which ends
#       when its last client leaves, as an xinit session does. The bench is its
#       first client, so a check that connected and left before Qt did would
#       end the server under it. The window appears with its icon
#       (_NET_WM_ICON) at the desktop sizes, and 合成 reaches the virtual board.
#   desktop_e2e.sh wayland BIN_DIR PLACES OUT_DIR
#       A Wayland session with no X server at all (weston, headless): the
#       compositor maps the window, which names its menu entry ($ORK_APP_ID)
#       for its icon.
#   desktop_e2e.sh panel BIN_DIR PLACES OUT_DIR
#       A small screen (1024×600) under a window manager (openbox) that keeps
#       32 pixels at its top for a panel: the window, its frame and title bar
#       included, lies in the free area and takes all its height.
#
# In both, SIGTERM ends the bench and the board it started. Exits 77
# (skipped) when a tool the scenario needs is missing.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 bare-x|wayland|panel BIN_DIR PLACES OUT_DIR" >&2
    exit 2
fi
scenario=$1 bin_dir=$2 places=$3 out_dir=$4
case $scenario in
bare-x) tools=(Xvfb xdotool xprop) ;;
wayland) tools=(weston) ;;
panel) tools=(Xvfb xdotool xprop xwininfo openbox) ;;
*)
    echo "unknown scenario: $scenario" >&2
    exit 2
    ;;
esac
. "$(dirname "$0")/benchdriver.sh"
require_tools "${tools[@]}"

export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{bench.out,bench.stderr,xvfb.log,weston.log,openbox.log,screen-failure.png}
mkdir -p "$work"

board_pid='' weston_pid='' wm_pid=''
cleanup() {
    stop_process "$bench_pid"
    stop_process "$board_pid"
    stop_process "$wm_pid"
    stop_process "$xvfb_pid"
    stop_process "$weston_pid"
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
# The bench starts its board once Qt holds its connection to the display.
board_log="$out_dir/bench.out"
bench_connected() {
    kill -0 "$bench_pid" 2>/dev/null || fail "the bench exited (see $out_dir/bench.stderr)"
    grep -q '^ork7350-vboard: listening on /dev/pts/' "$board_log"
}
# COM1 is the board the bench started, its own child.
expect_own_board() {
    board_pid=$(cat /proc/"$bench_pid"/task/*/children | tr -s ' ' '\n' | grep . | head -n1) || true
    [ -n "$board_pid" ] && tr '\0' ' ' <"/proc/$board_pid/cmdline" | grep -q "ork7350-vboard" ||
        fail "the bench started no virtual board"
}
# What the bench starts (the board here, the file manager from the work log's
# menu) gets the user's own environment and default signal dispositions: not
# the allocator setting the bench restarted itself with, nor an ignored SIGXFSZ.
expect_users_own_environment() {
    local environment
    environment=$(tr '\0' '\n' <"/proc/$board_pid/environ")
    ! grep -q '^GLIBC_TUNABLES=\|^ORK7350_USER_GLIBC_TUNABLES=' <<<"$environment" ||
        fail "the board inherited the bench's own GLIBC_TUNABLES"
    local ignored
    ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$board_pid/status")
    (( (16#$ignored & (1 << (25 - 1))) == 0 )) || fail "the board starts with SIGXFSZ ignored"
}
expect_signal_ends_both() {
    kill -TERM "$bench_pid"
    wait_until 20 eval '! kill -0 "$bench_pid" 2>/dev/null' || fail "the bench still runs after SIGTERM"
    local status=0
    wait "$bench_pid" || status=$?
    bench_pid=''
    [ "$status" -eq 0 ] || fail "the bench exited with $status after SIGTERM"
    wait_until 10 eval '! kill -0 "$board_pid" 2>/dev/null' || fail "the board outlived the bench"
    board_pid=''
}

if [ "$scenario" = wayland ]; then
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=headless-backend.so --socket=wayland-ork7350 --idle-time=0 --no-config \
        >"$out_dir/weston.log" 2>&1 &
    weston_pid=$!
    wait_until 20 test -S "$XDG_RUNTIME_DIR/wayland-ork7350" ||
        fail "weston did not start (see $out_dir/weston.log)"
    # A Wayland session as the desktop gives it; the client's protocol log
    # shows what the bench asks of the compositor.
    env WAYLAND_DISPLAY=wayland-ork7350 XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client \
        "$bin_dir/ork7350-bench" --demo >"$out_dir/bench.out" 2>"$out_dir/bench.stderr" &
    bench_pid=$!
    wait_until 30 bench_connected || fail "the bench did not start its board"
    expect_own_board
    mapped() {
        grep -q 'xdg_toplevel@[0-9]*\.set_title("Qelvar-ORK7350' "$out_dir/bench.stderr" &&
            grep -q 'xdg_toplevel@[0-9]*\.configure(' "$out_dir/bench.stderr"
    }
    wait_until 30 mapped || fail "the compositor did not map the bench's window"
    grep -q "xdg_toplevel@[0-9]*\\.set_app_id(\"${ORK_APP_ID:?}\")" "$out_dir/bench.stderr" ||
        fail "the window does not name its menu entry $ORK_APP_ID"
    expect_signal_ends_both
    echo "passed: the bench on Wayland with the virtual board, and SIGTERM"
    exit 0
fi

if [ "$scenario" = panel ]; then
    cat >"$work/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>32</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
XML
    start_x_server "$work" 1024x600
    openbox --config-file "$work/openbox.xml" >"$out_dir/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until 20 eval 'xprop -root _NET_WORKAREA | grep -q "= 0, 32, 1024, 568"' ||
        fail "openbox keeps no panel (see $out_dir/openbox.log)"
    "$bin_dir/ork7350-bench" --demo >"$out_dir/bench.out" 2>"$out_dir/bench.stderr" &
    bench_pid=$!
    wait_until 30 bench_connected || fail "the bench did not start its board"
    wait_until 30 find_window || fail "the bench's window did not appear"
    framed() { xprop -id "$win" _NET_FRAME_EXTENTS | grep -q '= [0-9]'; }
    wait_until 20 framed || fail "openbox did not frame the window"
    # Settled: the same place and size twice, a second apart.
    outer() {
        local left right top bottom x y w h
        read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS |
            sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p')
        x=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left X: *//p')
        y=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left Y: *//p')
        w=$(xwininfo -id "$win" | sed -n 's/^ *Width: *//p')
        h=$(xwininfo -id "$win" | sed -n 's/^ *Height: *//p')
        echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
    }
    settled() {
        local before
        before=$(outer)
        sleep 1
        [ "$(outer)" = "$before" ]
    }
    wait_until 20 settled || fail "the window keeps moving: $(outer)"
    read -r x y w h < <(outer)
    ((x >= 0 && y >= 32 && x + w <= 1024 && y + h <= 600)) ||
        fail "the framed window at $x,$y ${w}x$h leaves the free area 0,32 1024x568"
    ((h == 568)) || fail "the framed window is ${h} pixels high, not the free area's 568"
    expect_signal_ends_both
    echo "passed: the framed window ${w}x$h at $x,$y in the free area 0,32 1024x568"
    exit 0
fi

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
# From here other clients may come and go.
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
# Docks group the window with its menu entry by the window's class.
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/ork7350-bench.desktop")
window_class=$(xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ -n "$entry_class" ] && [ "$window_class" = "$entry_class" ] ||
    fail "the window's class is '$window_class', the menu entry's StartupWMClass '$entry_class'"

expect_own_board
[ -n "${GLIBC_TUNABLES:-}" ] || expect_users_own_environment
click Command6
spoken() { board_events | grep -q '^synthesis GBK "欢迎观看ORK7350语音合成芯片的演示\\r\\n", .* -> 41'; }
wait_until 20 spoken || fail "合成 did not reach the board:"$'\n'"$(board_events)"

expect_signal_ends_both
echo "passed: the bench on a bare X server with the virtual board, its icon and SIGTERM"
