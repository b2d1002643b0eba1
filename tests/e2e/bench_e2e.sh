#!/usr/bin/env bash
# The bench end to end, as a person uses it: the real ork7350-bench in a real
# X server (Xvfb), COM1 on the real virtual board, clicked through with
# xdotool, the work log read back the way a person copies it (click, Ctrl+A,
# Ctrl+C) from the clipboard.
#
#   bench_e2e.sh SCENARIO BIN_DIR PLACES OUT_DIR
#
# SCENARIO  main        a control button, 合成 on demonstration text 1, a voice
#                       tag, both hex buttons
#           keys        the keyboard only, no pointer: COM1 from its list, a
#                       typed text, 合成 and 停止 by their keys, a voice tag
#           code-table  合成 in Big5, which needs the code table (run on an
#                       installed bench, which finds it in its data folder)
# BIN_DIR   holds ork7350-bench and ork7350-vboard
# PLACES    the form1places program, which tells where the controls are
# OUT_DIR   receives board.log, work-log.txt, bench-window.png and the
#           programs' stderr
#
# Exits 77 (skipped) when Xvfb, xdotool, xclip or imagemagick is missing.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 main|keys|code-table BIN_DIR PLACES OUT_DIR" >&2
    exit 2
fi
scenario=$1 bin_dir=$2 places=$3 out_dir=$4
case $scenario in main | keys | code-table) ;; *)
    echo "unknown scenario: $scenario" >&2
    exit 2
    ;;
esac

. "$(dirname "$0")/benchdriver.sh"
require_tools Xvfb xdotool xclip import
for program in ork7350-bench ork7350-vboard; do
    [ -x "$bin_dir/$program" ] || {
        echo "$bin_dir/$program is missing" >&2
        exit 1
    }
done

export LC_ALL=C.UTF-8
# Only our own X server: a failure never pictures or clicks on another display.
unset DISPLAY
# Scratch files inside OUT_DIR, so even a killed run leaves nothing elsewhere.
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{board.log,board.stderr,bench.stderr,xvfb.log,work-log.txt,bench-window.png,screen-failure.png}
mkdir -p "$work"

board_pid=''

cleanup() {
    stop_process "$bench_pid"
    stop_process "$board_pid"
    stop_process "$xvfb_pid"
    # A killed bench leaves Qt's lock on the pty behind.
    local lock
    for lock in /var/lock/LCK..pts_* /run/lock/LCK..pts_*; do
        [ -f "$lock" ] && [ -n "$bench_pid" ] && [ "$(head -n1 "$lock" 2>/dev/null)" = "$bench_pid" ] &&
            rm -f "$lock"
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

describe_failure() {
    echo "--- the board's log:"
    cat "$out_dir/board.log" 2>/dev/null || true
}
load_controls Command1 Command6 Command7 Command29 Command30 Command31 Combo5 HScroll1 Text4 Text5

# --- The X server, the board and the bench.
start_x_server "$work"

start_board "$out_dir/board.log" "$out_dir/board.stderr" || fail "the virtual board did not print its pty"

runtime_dir="$work/runtime"
mkdir -m 700 "$runtime_dir"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime_dir" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    ORK7350_COM1="$board_pty" ORK7350_COM2=/nonexistent/ork7350-com2 \
    "$bin_dir/ork7350-bench" >/dev/null 2>"$out_dir/bench.stderr" &
bench_pid=$!

expect_window 30

# The bench runs as itself: ps, pgrep and the port-busy message name it.
[ "$(cat "/proc/$bench_pid/comm")" = ork7350-bench ] ||
    fail "the bench runs as '$(cat "/proc/$bench_pid/comm")', not as ork7350-bench"

# COM1 opened on the board: its power-up answer is the first line.
if [ "$scenario" = keys ]; then
    expect_board "power-up -> 4A" 30
else
    wait_until 30 log_ends_with "<---- 返回：4A  初始化成功回传" ||
        fail "no power-up answer in the work log"
    [ "$last_log" = "<---- 返回：4A  初始化成功回传" ] || fail "the work log should hold the 4A line only"
fi

stop_frame="FD 00 01 02"
typed="Hello ORK7350, keys only."

main_scenario() {
    # 停止 on an idle chip.
    mark_board
    click Command7
    expect_board "stop -> 41" 20
    expect_log_end "$(lines "$(frame_lines "$stop_frame")" "$received")"

    # 载入--演示文本1, then 合成: the whole text reaches the board in one frame.
    mark_board
    click Command31
    click Command6
    expect_demo_text_1 20
    demo_echo_answered() {
        log_ends_with $'\n'"$received" || return 1
        local header echo
        header=$(grep '^发出一帧' <<<"$last_log" | tail -n1)
        echo=$(grep '^----> ' <<<"$last_log" | tail -n1)
        [[ $last_log == *"$header"$'\n'"$echo"$'\n'"$received" ]] || return 1
        [[ $echo == "----> FD "??" "??" 01 01 0D 0A C4 E3 BA C3 "* ]] || return 1
        local bytes
        read -ra bytes <<<"${echo#"----> "}"
        ((${#bytes[@]} == 16#${bytes[1]}${bytes[2]} + 3)) &&
            [ "$header" = "发出一帧，字节数  ${#bytes[@]}" ]
    }
    wait_until 20 demo_echo_answered || fail "no echo and 41 for demonstration text 1"

    # 停止 while it speaks: received, then idle.
    mark_board
    click Command7
    expect_board "stop -> 41 4F" 20
    expect_log_end "$(lines "$(frame_lines "$stop_frame")" "$received" "$idle")"

    # A voice tag: one step right on the volume bar (6 to 7) sends [v6].
    mark_board
    click_right_arrow HScroll1
    expect_board 'synthesis GBK "", tags [v6], speaks 0.000 s -> 41 4F' 20
    expect_log_end "$(lines "$(frame_lines "FD 00 06 01 01 5B 76 36 5D")" "$received" "$idle")"

    # 直接播放 on the frame Text5 starts with; 4F once the board has said it.
    mark_board
    click Command29
    expect_board "$(lines 'synthesis GBK "欢迎观看语音合成系统的演示！", no tags, speaks 3.500 s -> 41' \
        'speech ended -> 4F')" 30
    expect_log_end "$(lines "$(frame_lines "FD 00 1E 01 01 BB B6 D3 AD B9 DB BF B4 D3 EF D2 F4 BA CF B3 \
C9 CF B5 CD B3 B5 C4 D1 DD CA BE A3 A1")" "$received" "$idle")"

    # 添加命令头播放(自动) on typed text bytes (你好 in GBK, the chosen encoding).
    mark_board
    click Command1
    click Text5
    xdo type --delay 30 "C4 E3 BA C3"
    click Command30
    expect_board "$(lines 'synthesis GBK "你好", no tags, speaks 0.500 s -> 41' 'speech ended -> 4F')" 30
    expect_log_end "$(lines "$(frame_lines "FD 00 06 01 01 C4 E3 BA C3")" "$received" "$idle")"

    # Nothing else in the log: every frame and every answer in order.
    local counts answers
    counts=$(sed -n 's/^发出一帧，字节数  //p' <<<"$last_log" | tr '\n' ' ')
    answers=$(sed -n 's/^<---- 返回：\([0-9A-F]*\) .*$/\1/p' <<<"$last_log" | tr '\n' ' ')
    [[ $counts == "4 "*" 4 9 33 9 " ]] || fail "frames in the work log: $counts"
    [ "$answers" = "4A 41 41 41 4F 41 4F 41 4F 41 4F " ] || fail "answers in the work log: $answers"
}

keys_scenario() {
    # From here on only keys: the window has the keyboard, the pointer stays.
    xdo windowfocus --sync "$win"
    # The send box has the focus; 串口, then 端口号. COM2 (no device) closes
    # COM1 and says so in a message box, which Return closes.
    xdo key Tab Tab Down
    wait_until 10 popup_open || fail "no message for COM2"
    # With no window manager the keys go where the test sends the focus, as
    # a window manager would: to the message, and back to the window after.
    local message
    message=$(xdo search --all --onlyvisible --pid "$bench_pid" 2>/dev/null | grep -vx "$win" | head -n1)
    xdo windowfocus --sync "$message"
    xdo key Return
    wait_until 10 popup_closed || fail "the message did not close"
    xdo windowfocus --sync "$win"
    # COM1 from the list: without it nothing below reaches the board.
    xdo key alt+Down
    wait_until 10 popup_open || fail "the port list did not open"
    xdo key Home Return
    wait_until 10 popup_closed || fail "the port list did not close"

    # Back to the send box, a new text over the old, 合成 by its keys.
    xdo key shift+Tab shift+Tab ctrl+a
    xdo type --delay 20 "$typed"
    mark_board
    xdo key ctrl+Return
    expect_board "synthesis GBK \"$typed\", no tags, speaks 5.500 s -> 41" 20
    # 合成 selected the whole text; Tab leaves it as it is. 停止 while it speaks.
    mark_board
    xdo key Tab Escape
    expect_board "stop -> 41 4F" 20
    # Shift+Tab back: the box still holds the text, copied as a person copies it.
    xdo key shift+Tab ctrl+a ctrl+c
    wait_until 10 eval '[ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$typed" ]' ||
        fail "the send box holds: $(timeout 5 xclip -o -selection clipboard 2>/dev/null)"

    # 音量 by Tab and the right arrow (6 to 7 sends [v6]); Tab on to 停止, and Return.
    mark_board
    xdo key Tab Tab Tab Tab Tab Right
    expect_board 'synthesis GBK "", tags [v6], speaks 0.000 s -> 41 4F' 20
    mark_board
    xdo key Tab Tab Tab Tab Tab Return
    expect_board "stop -> 41" 20
    # Everything the board got, in order, and no more.
    board_mark=0
    expect_board "$(lines "power-up -> 4A" "synthesis GBK \"$typed\", no tags, speaks 5.500 s -> 41" \
        "stop -> 41 4F" 'synthesis GBK "", tags [v6], speaks 0.000 s -> 41 4F' "stop -> 41")" 5
}

code_table_scenario() {
    # BIG5 in 编码选择, then 合成 on the start-up text.
    click Combo5
    wait_until 10 popup_open || fail "the encoding list did not open"
    xdo key Down Return
    wait_until 10 popup_closed || fail "the encoding list did not close"
    mark_board
    click Command6
    expect_board 'synthesis Big5 "歡迎觀看ORK7350語音合成芯片的演示\r\n", no tags, speaks 5.000 s -> 41' 20
    big5_echo_answered() {
        log_ends_with $'\n'"$received" &&
            [[ $last_log == *$'\n'"----> FD 00 "??" 01 02 "*$'\n'"$received" ]]
    }
    wait_until 20 big5_echo_answered || fail "no echo and 41 for the Big5 frame"

    mark_board
    click Command7
    expect_board "stop -> 41 4F" 20
    expect_log_end "$(lines "$(frame_lines "$stop_frame")" "$received" "$idle")"
}

case $scenario in
main) main_scenario ;;
keys) keys_scenario ;;
code-table) code_table_scenario ;;
esac
grep -q 'bad frame' "$out_dir/board.log" && fail "the board refused a frame"
if [ "$scenario" != keys ]; then
    printf '%s\n' "$last_log" >"$out_dir/work-log.txt"
    # Selecting all also offers the log as the X selection, for a middle click.
    primary=$(timeout 5 xclip -o -selection primary 2>/dev/null) || fail "no X selection after Ctrl+A"
    [[ $primary == "$last_log" ]] || fail "the X selection is not the work log"

    # The window as the person sees it now: the log without the copy's selection.
    # The clipboard answer comes after the bench has taken the click.
    click Text4
    xdo key ctrl+End
    timeout 5 xclip -o -selection clipboard >/dev/null 2>&1 || true
fi
timeout 20 import -window "$win" "$out_dir/bench-window.png" || fail "no screenshot"
echo "passed ($scenario) in ${SECONDS} s; screenshot $out_dir/bench-window.png"
