# Drives the real ork7350-bench in an X server, as a person does: clicks at
# the controls' places in the laid-out window, types, reads the work log the way a
# person copies it (click, Ctrl+A, Ctrl+C). Sourced by the end-to-end scripts,
# which set `out_dir` (where failure pictures go) and `places`, and may define
# `describe_failure` to print their own evidence.

xvfb_pid='' bench_pid='' win='' last_log=''
bus_launcher=/usr/libexec/at-spi-bus-launcher

# Exits 77 (skipped) unless every tool named is installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
}

# What a test on a private AT-SPI bus needs: a session bus of its own, so that
# it hears this bench only. Exits 77 when a tool is missing; runs the script
# again inside dbus-run-session: call it as `private_atspi_session "$0" "$@"`.
private_atspi_session() {
    require_tools Xvfb xdotool dbus-run-session "$bus_launcher"
    if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
        echo "skipped: python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
    if [ -z "${ORK_PRIVATE_SESSION_BUS:-}" ]; then
        ORK_PRIVATE_SESSION_BUS=1 exec dbus-run-session -- bash "$@"
    fi
}

stop_process() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Runs a condition until it holds, for at most LIMIT seconds.
wait_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

xdo() { timeout 10 xdotool "$@"; }

fail() {
    echo "FAIL: $*" >&2
    # The whole screen: a message box is a window of its own.
    if [ -n "${DISPLAY:-}" ]; then
        timeout 10 import -window root "$out_dir/screen-failure.png" 2>/dev/null || true
    fi
    if declare -F describe_failure >/dev/null; then
        describe_failure >&2
    fi
    echo "--- the work log as last read:" >&2
    printf '%s\n' "$last_log" >&2
    exit 1
}

# --- Where the controls are: the window lays itself out for the display's
# fonts and screen, so `places` (tests/e2e/form1places.cpp) lays out the
# same window on the same display, unseen, and prints "name x y width height"
# for every control it shows, in the window's client area. It runs once the
# bench holds its connection to the display (a bare server resets when its
# last client leaves), at the first click or window check; `places_args`
# holds --usb for a bench that shows the USB option.
declare -A rect
wanted_controls=() places_read=''
# Names the controls the script clicks; their places are read when needed.
load_controls() {
    wanted_controls+=("$@")
}
read_places() {
    [ -z "$places_read" ] || return 0
    places_read=1
    local name x y w h control scratch
    scratch=$(mktemp -d)
    while read -r name x y w h; do
        rect[$name]="$x $y $w $h"
    done < <(QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" \
        timeout 60 "$places" ${places_args:-} 2>"$out_dir/places.stderr")
    rm -rf "$scratch"
    [ -n "${rect[Form1]:-}" ] || fail "$places printed no places (see $out_dir/places.stderr)"
    for control in "${wanted_controls[@]}"; do
        [ -n "${rect[$control]:-}" ] || fail "$control is not shown in the laid-out window"
    done
}

click_at() { xdo mousemove --window "$win" "$1" "$2" click 1; }
click() {
    local x y w h
    read_places
    read -r x y w h <<<"${rect[$1]}"
    click_at $((x + w / 2)) $((y + h / 2))
}
# The arrow at the right end of a horizontal scroll bar is as wide as the bar is high.
click_right_arrow() {
    local x y w h
    read_places
    read -r x y w h <<<"${rect[$1]}"
    click_at $((x + w - h / 2)) $((y + h / 2))
}

# --- The work log, read as a person copies it. Sets last_log.
read_work_log() {
    click Text4 && xdo key ctrl+a ctrl+c || return 1
    last_log=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) || return 1
}
lines() {
    local IFS=$'\n'
    echo "$*"
}
log_ends_with() {
    read_work_log && [[ $last_log == *"$1" ]]
}
expect_log_end() {
    wait_until "${2:-20}" log_ends_with "$1" || fail "the work log should end with:"$'\n'"$1"
}
# The lines a sent frame leaves in the work log: byte count and echo.
frame_lines() {
    local hex=$1
    local bytes
    read -ra bytes <<<"$hex"
    lines "发出一帧，字节数  ${#bytes[@]}" "----> $hex "
}
received="<---- 返回：41  接收成功"
idle="<---- 返回：4F  芯片空闲"

# LETTERS copies of "A" pasted into Text3 as a person pastes them.
paste_letters() {
    head -c "$1" /dev/zero | tr '\0' A | xclip -selection clipboard
    click Text3
    xdo key ctrl+a ctrl+v
}

bench_windows() { xdo search --all --onlyvisible --pid "$bench_pid" 2>/dev/null | wc -l; }
popup_open() { (($(bench_windows) > 1)); }
popup_closed() { (($(bench_windows) == 1)); }

# --- The virtual board on a pty, silent, from `bin_dir`: LOG gets its
# standard output, ERRORS its standard error. Sets board_pid and board_pty;
# fails (status 1) when it does not print its pty in time.
start_board() {
    local log=$1 errors=$2
    "$bin_dir/ork7350-vboard" --silent >"$log" 2>"$errors" &
    board_pid=$!
    wait_until 20 grep -q '^ork7350-vboard: listening on /dev/' "$log" || return 1
    board_pty=$(sed -n 's/^ork7350-vboard: listening on //p' "$log")
}

# --- The board's log: the lines after the marked one, timestamps cut off.
board_events() { sed -nE 's/^ *[0-9]+\.[0-9]{3}  //p' "${board_log:-$out_dir/board.log}"; }
board_mark=0
mark_board() { board_mark=$(board_events | wc -l); }
new_board_events() { board_events | tail -n +$((board_mark + 1)); }
board_shows() { [[ "$(new_board_events)" == "$1" ]]; }

expect_board() {
    local expected=$1 limit=$2
    wait_until "$limit" board_shows "$expected" ||
        fail "the board should have logged:"$'\n'"$expected"$'\n'"it logged:"$'\n'"$(new_board_events)"
}
# 载入--演示文本1 then 合成: the whole text reaches the board in one frame.
expect_demo_text_1() {
    demo_text_arrived() {
        local got
        got=$(new_board_events)
        [[ $got == 'synthesis GBK "\r\n你好，这里是ORK7350语音合成芯片的演示。\r\n'*'欢迎光临，请进！\r\n", tags '*' s -> 41' &&
            $got != *$'\n'* ]]
    }
    wait_until "$1" demo_text_arrived ||
        fail "demonstration text 1 did not arrive whole:"$'\n'"$(new_board_events)"
}

# --- The X server and the bench's window.
# A server that said its display number but takes no client (another server
# starting at the same moment can take its socket) is started again. It never
# resets: a server resets when its last client leaves, and a client that
# connects during the reset (the bench right after xdotool) is refused.
x_server_answers() { timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1; }
start_x_server() {
    local scratch=$1 screen=${2:-1024x768} attempt
    for attempt in 1 2 3; do
        rm -f "$scratch/display"
        Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${screen}x24" 3>"$scratch/display" \
            2>"$out_dir/xvfb.log" &
        xvfb_pid=$!
        wait_until 20 test -s "$scratch/display" || fail "Xvfb did not start (see $out_dir/xvfb.log)"
        DISPLAY=":$(head -n1 "$scratch/display")"
        export DISPLAY
        wait_until 10 x_server_answers && return 0
        stop_process "$xvfb_pid"
        xvfb_pid=''
    done
    fail "Xvfb on $DISPLAY takes no clients (see $out_dir/xvfb.log)"
}

bench_caption="Qelvar-ORK7350语音合成芯片-PC端演示程序 V2.0"
find_window() {
    kill -0 "$bench_pid" 2>/dev/null || fail "the bench exited (see $out_dir/bench.stderr)"
    win=$(xdo search --all --onlyvisible --pid "$bench_pid" --name '^Qelvar-ORK7350' 2>/dev/null |
        head -n1) || true
    [ -n "$win" ]
}
# Waits for the bench's window and checks its caption and its laid-out size.
expect_window() {
    wait_until "${1:-30}" find_window || fail "the bench's window did not appear"
    [ "$(xdo getwindowname "$win")" = "$bench_caption" ] || fail "caption: $(xdo getwindowname "$win")"
    read_places
    local x y w h
    read -r x y w h <<<"${rect[Form1]}"
    xdo getwindowgeometry "$win" | grep -q "Geometry: ${w}x${h}\$" ||
        fail "window size: $(xdo getwindowgeometry "$win"), laid out ${w}x${h}"
}
