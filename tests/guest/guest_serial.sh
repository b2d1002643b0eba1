#!/usr/bin/env bash
# Inside the guest: the bench on QEMU's USB-serial adapter (ftdi_sio), whose
# far end on the host is the virtual board behind serialcable at 9600 bit/s.
# The host's side is in /run/out: the board's log, every byte that reached
# the board (line.bin), and the pull/plug requests.
set -euo pipefail

share=/run/out
. "$share/guest.env"
bin_dir=$ORK_BIN_DIR places=$ORK_PLACES out_dir=$share board_log=$share/board.log
. "$ORK_GUEST_TREE/tests/e2e/benchdriver.sh"

cleanup() {
    stop_process "$bench_pid"
    stop_process "$xvfb_pid"
}
trap cleanup EXIT
describe_failure() {
    echo "--- the board's log:"
    cat "$board_log" 2>/dev/null || true
    echo "--- serial devices:"
    ls -l /dev/ttyUSB* /dev/ttyS0 2>&1 || true
}
load_controls Command2 Command5 Command6 Command31 Command7 Command8 Command9 Command11 Command28 Combo1 Text3 Text4

# The adapter appears within a second or two of boot.
wait_until 30 test -c /dev/ttyUSB0 || fail "no /dev/ttyUSB0: ftdi_sio did not bind the adapter"
echo "adapter: /dev/ttyUSB0 after $(cut -d' ' -f1 /proc/uptime) s of guest time," \
    "driver $(basename "$(readlink /sys/class/tty/ttyUSB0/device/driver)")"

mkdir -p /tmp/x
start_x_server /tmp/x
# Fresh settings (the guest's HOME is new) and no ORK7350_COM1: start-up
# must find the adapter by itself, although the console UART is a serial
# device too.
env QT_QPA_PLATFORM=xcb "$bin_dir/ork7350-bench" >/dev/null 2>"$share/bench.stderr" &
bench_pid=$!
expect_window 60

hex_of() { od -An -tx1 -v "$@" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' | tr a-f A-F; }
line_bytes() { stat -c %s "$share/line.bin" 2>/dev/null || echo 0; }
# The bytes that reached the board since the mark, as "XX XX …".
line_mark=0
mark_line() { line_mark=$(line_bytes); }
new_line_hex() { tail -c +$((line_mark + 1)) "$share/line.bin" | hex_of; }
echoes_since() { sed -n 's/^----> //p' <<<"$1" | tr -s ' \n' ' ' | sed 's/ $//'; }

# --- 合成 and the six control frames, byte-exact at the board. The
# demonstration text speaks long enough for the controls to find it speaking.
started=$SECONDS
mark_line
mark_board
click Command31
click Command6
expect_demo_text_1 30
expect_log_end $'\n'"$received" 30
synthesis_echo=$(echoes_since "$last_log")
[ "$(new_line_hex)" = "$synthesis_echo" ] ||
    fail "the board got $(new_line_hex), the work log echoes $synthesis_echo"
echo "合成: $(wc -w <<<"$synthesis_echo") bytes arrived as echoed, answered 41"
echo "start-up: fresh settings, no ORK7350_COM1, and COM1 opened the adapter by itself"

control() {
    local button=$1 code=$2 board_line=$3
    shift 3
    mark_line
    mark_board
    click "$button"
    expect_board "$board_line" 30
    expect_log_end "$(lines "$(frame_lines "FD 00 01 $code")" "$@")" 30
    [ "$(new_line_hex)" = "FD 00 01 $code" ] || fail "$button: the board got $(new_line_hex)"
}
control Command28 21 "status query -> 41 4E" "$received" "<---- 返回：4E  芯片正在播音"
control Command8 03 "pause -> 41" "$received"
control Command9 04 "resume -> 41" "$received"
control Command7 02 "stop -> 41 4F" "$received" "$idle"
control Command5 22 "sleep -> 41" "$received"
control Command11 FF "wake-up -> 41" "$received"
echo "six control frames: byte-exact at the board, answers in the work log ($((SECONDS - started)) s)"

# --- The adapter pulled in the middle of a 4096-byte frame.
bench_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$bench_pid/stat"; }
cpu_percent_over() {
    local seconds=$1 before after
    before=$(bench_cpu_ticks)
    sleep "$seconds"
    after=$(bench_cpu_ticks)
    echo $(((after - before) * 100 / ($(getconf CLK_TCK) * seconds)))
}
idle_cpu=$(cpu_percent_over 3)

# 5000 letters pasted into Text3; 合成 cuts them to 4091 text bytes.
paste_letters 5000
wait_until 30 read_work_log || fail "the work log could not be read"
big_echo="$(frame_lines "FD 0F FD 01 01$(printf ' 41%.0s' $(seq 4091))")"
expected_log="$last_log"$'\n'"$big_echo"$'\n'"串口连接已断开，后续数据帧不会发出，请重新选择端口"
# The one line may go on to say how much of the cut frame was not written.
lost_line_ok() {
    [[ $last_log == "$expected_log"* ]] || return 1
    local rest=${last_log#"$expected_log"}
    [[ -z $rest || $rest == "；未发出 "*"（4096 字节）未发出 "*"请按两次停止" ]]
}
read_lost_line() { read_work_log && lost_line_ok; }
mark_line
click Command6
# Pulled as soon as the frame is on its way: at 9600 bit/s it takes 4.3 s.
big_frame_started() { (($(line_bytes) - line_mark > 100)); }
wait_until 30 big_frame_started || fail "the 4096-byte frame did not start to arrive"
: >"$share/request-pull"
wait_until 30 test -e "$share/done-pull" || fail "the host did not pull the adapter"
pulled_at=$(($(line_bytes) - line_mark))
((pulled_at < 4096)) || fail "the whole frame had arrived before the adapter was pulled"
wait_until 20 test ! -e /dev/ttyUSB0 || fail "/dev/ttyUSB0 stayed after the adapter was pulled"
wait_until 20 read_lost_line || fail "the work log should be the frame's echo and one line"
echo "pulled after $pulled_at of 4096 bytes had reached the board: one work-log line"
sleep 2
read_work_log || fail "the window does not answer after the pull"
lost_line_ok || fail "more lines came after the pull"
lost_cpu=$(cpu_percent_over 3)
echo "bench CPU: ${idle_cpu}% idle before, ${lost_cpu}% after the pull (3 s each, emulated CPU)"
((lost_cpu < 50)) || fail "the bench spins after the pull: ${lost_cpu}% of a CPU"

# --- Plugged in again: COM1 is the adapter again and carries a frame.
click Command2
: >"$share/request-plug"
wait_until 30 test -e "$share/done-plug" || fail "the host did not plug the adapter in"
wait_until 30 test -c /dev/ttyUSB0 || fail "no /dev/ttyUSB0 after plugging in again"
click Combo1
wait_until 10 popup_open || fail "the port list did not open"
xdo key Home Return
wait_until 10 popup_closed || fail "the port list did not close"
# No message box: COM1 opened.
sleep 1
popup_closed || fail "choosing COM1 showed a message"
mark_line
mark_board
click Command7
expect_board "stop -> 41" 30
expect_log_end "$(lines "$(frame_lines "FD 00 01 02")" "$received")" 30
[ "$(new_line_hex)" = "FD 00 01 02" ] || fail "after re-plugging the board got $(new_line_hex)"
echo "plugged in again: COM1 chosen, 停止 reached the board and 41 came back"
# The adapter (QEMU's FT232, with the serial number the host gave it) kept
# COM1; the console UART is the on-board port after it.
ports=$(sed -n '/^\[ports\]/,/^\[/{/^COM/p}' "$HOME/.config/ork7350/ork7350-bench.ini" | sort)
[ "$ports" = "$(lines "COM1=usb:0403:6001:ORK7350-A1:00" "COM2=tty:/dev/ttyS0")" ] ||
    fail "the kept numbers are:"$'\n'"$ports"
echo "kept numbers: $(tr '\n' ' ' <<<"$ports")"

# --- The bench started before the board was plugged in: the console UART
# holds COM1 only until the adapter first appears, unless the operator chose
# it in 端口号 while it held COM1.
cable() {
    rm -f "$share/done-$1"
    : >"$share/request-$1"
    wait_until 30 test -e "$share/done-$1" || fail "the host did not $1 the adapter"
}
start_bench() {
    env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$1" "$bin_dir/ork7350-bench" >/dev/null \
        2>>"$share/bench.stderr" &
    bench_pid=$!
    expect_window 60
}
ports_in() { sed -n '/^\[ports\]/,/^\[/{/^COM/p}' "$1/ork7350/ork7350-bench.ini" | sort; }
adapter_first_plugged_after() {
    local config=$1 choose_com1=$2
    stop_process "$bench_pid"
    cable pull
    wait_until 20 test ! -e /dev/ttyUSB0 || fail "/dev/ttyUSB0 stayed after the adapter was pulled"
    mkdir -p "$config"
    start_bench "$config"
    [ "$(ports_in "$config")" = "COM1=tty:/dev/ttyS0" ] ||
        fail "with only the console UART the numbers are:"$'\n'"$(ports_in "$config")"
    if [ "$choose_com1" = yes ]; then
        click Combo1
        wait_until 10 popup_open || fail "the port list did not open"
        xdo key Home Return
        wait_until 10 popup_closed || fail "the port list did not close"
    fi
    stop_process "$bench_pid"
    cable plug
    wait_until 30 test -c /dev/ttyUSB0 || fail "no /dev/ttyUSB0 after plugging in again"
    start_bench "$config"
}
adapter_first_plugged_after /tmp/early no
mark_line
mark_board
click Command7
expect_board "stop -> 41" 30
[ "$(new_line_hex)" = "FD 00 01 02" ] || fail "the board got $(new_line_hex)"
[ "$(ports_in /tmp/early)" = "$(lines "COM1=usb:0403:6001:ORK7350-A1:00" "COM2=tty:/dev/ttyS0")" ] ||
    fail "after plugging the board the numbers are:"$'\n'"$(ports_in /tmp/early)"
echo "started before the board: the adapter took COM1 when it came, 停止 reached the board"
adapter_first_plugged_after /tmp/chosen yes
[ "$(ports_in /tmp/chosen)" = "$(lines "COM1=tty:/dev/ttyS0" "COM2=usb:0403:6001:ORK7350-A1:00")" ] ||
    fail "after choosing the console UART the numbers are:"$'\n'"$(ports_in /tmp/chosen)"
echo "the console UART chosen as COM1 before the board came keeps COM1; the adapter is COM2"
echo "serial scenario passed in $SECONDS s of guest time"
