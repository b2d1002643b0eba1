#!/usr/bin/env bash
# Inside the guest: the virtual USB bridge on the kernel's /dev/uhid, found
# by the bench through hidapi's hidraw backend; the udev rule checked on its
# hidraw node. Results and the bridges' logs go to /run/out.
set -euo pipefail

share=/run/out
. "$share/guest.env"
bin_dir=$ORK_BIN_DIR places=$ORK_PLACES out_dir=$share
. "$ORK_GUEST_TREE/tests/e2e/benchdriver.sh"

bridge_pid=''
cleanup() {
    stop_process "$bench_pid"
    stop_process "$bridge_pid"
    stop_process "$xvfb_pid"
}
trap cleanup EXIT
describe_failure() {
    local log
    for log in "$share"/bridge-*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log"):"; cat "$log"; }
    done
}

# Starts a bridge (NAME, then its options) and waits for its hidraw node.
bridge_log=''
start_bridge() {
    local name=$1
    shift
    bridge_log="$share/bridge-$name.log"
    "$bin_dir/ork7350-vboard" --uhid --silent "$@" >"$bridge_log" 2>&1 &
    bridge_pid=$!
    wait_until 20 grep -q 'USB bridge 0fff:0002 up' "$bridge_log" || fail "bridge $name did not come up"
    hidraw=''
    find_hidraw() {
        local node
        for node in /sys/class/hidraw/hidraw*; do
            grep -q '^HID_ID=0003:00000FFF:00000002$' "$node/device/uevent" 2>/dev/null &&
                hidraw=$(basename "$node") && test -c "/dev/$hidraw" && return 0
        done
        return 1
    }
    wait_until 20 find_hidraw || fail "no hidraw node for bridge $name"
}
stop_bridge() {
    stop_process "$bridge_pid"
    bridge_pid=''
    wait_until 20 test ! -e "/dev/$hidraw" || fail "/dev/$hidraw stayed after its bridge ended"
}
bridge_says() { grep -qF -- "$1" "$bridge_log"; }

start_bridge a
echo "bridge: /dev/$hidraw, $(grep -m1 'USB bridge' "$bridge_log" | sed 's/^ork7350-vboard: //')"

# --- The udev rule as installed, on the bridge's node. udev reads /run too.
mkdir -p /run/udev/rules.d
cp "$ORK_GUEST_TREE/packaging/udev/70-ork7350-usb.rules" /run/udev/rules.d/
udevadm test --action=add "/sys/class/hidraw/$hidraw" >"$share/udev-test.log" 2>&1 ||
    fail "udevadm test failed (see udev-test.log)"
rule=/run/udev/rules.d/70-ork7350-usb.rules
for expected in "$hidraw: $rule:[0-9]+ GROUP [0-9]+" "$hidraw: $rule:[0-9]+ MODE 0660" \
    '^TAGS=.*:uaccess:' "RUN 'uaccess'"; do
    grep -Eq "$expected" "$share/udev-test.log" || fail "udevadm test shows no \"$expected\""
done
plugdev=$(getent group plugdev | cut -d: -f3)
group=$(grep -Eo "$rule:[0-9]+ GROUP [0-9]+" "$share/udev-test.log" | awk '{ print $3 }')
[ "$group" = "$plugdev" ] || fail "the rule gives group $group, plugdev is $plugdev"
echo "udev: the installed rule gives /dev/$hidraw uaccess, plugdev ($group) and 0660"

# --- The bench with its USB option.
places_args=--usb
load_controls Option4 Command6 Command7 Text3 Text4
mkdir -p /tmp/x
start_x_server /tmp/x
env QT_QPA_PLATFORM=xcb "$bin_dir/ork7350-bench" --usb >/dev/null 2>"$share/bench.stderr" &
bench_pid=$!
expect_window 60

# Message boxes: Qt offers their text to no tool here, so each is known by
# when it comes and by its size (the texts differ in length), then closed
# with Return.
message_window() { xdo search --all --onlyvisible --pid "$bench_pid" 2>/dev/null | grep -vx "$win" | head -n1; }
last_message=''
expect_message() {
    local what=$1 box
    wait_until 30 popup_open || fail "no message box (expected: $what)"
    box=$(message_window)
    last_message=$(xdo getwindowgeometry "$box" | sed -n 's/^ *Geometry: //p')
    xdo windowfocus --sync "$box" key Return
    box_gone() { ! xdo search --all --onlyvisible --pid "$bench_pid" 2>/dev/null | grep -qx "$box"; }
    wait_until 10 box_gone || fail "the message box did not close ($what)"
}
expect_no_message() {
    sleep "$1"
    popup_closed || fail "an unexpected message box"
}
limit_box=''
choose_usb() {
    click Option4
    expect_message "the byte limit of the USB link"
    limit_box=$last_message
}

choose_usb
expect_no_message 1
paste_letters 600
click Command6
wait_until 60 bridge_says "usb: frame of 517 bytes in 17 reports, 16 acknowledged" ||
    fail "the bridge did not get the 517-byte frame in 17 reports with 16 acknowledgements"
usb_received="<-0x41  接收成功"
expect_log_end $'\n'"$usb_received" 30
[[ $last_log == *"发出一帧，字节数  517"$'\n'"----> FD 02 02 01 01 41 "* ]] ||
    fail "no 517-byte echo in the work log"
echo "--usb: the bench found the bridge; 517 bytes in 17 reports, 16 acknowledged; \"$usb_received\""
click Command7
expect_log_end "$(lines "$(frame_lines "FD 00 01 02")" "$usb_received" "<-0x4F  芯片空闲")" 30
bridge_says "usb: frame of 4 bytes in 1 reports, 0 acknowledged" || fail "停止 did not reach the bridge"

# --- Left alone with the bridge open, the bench sleeps: hidraw wakes it only
# for a report (the caret stops blinking 10 s after the last input).
switches() {
    local task total=0 n
    for task in /proc/"$bench_pid"/task/*/status; do
        for n in $(sed -n 's/^.*ctxt_switches:[[:space:]]*//p' "$task" 2>/dev/null); do
            total=$((total + n))
        done
    done
    echo "$total"
}
sleep 11
before=$(switches)
sleep 5
idle_wakeups=$(($(switches) - before))
# At most one a second, over 5 s.
[ "$idle_wakeups" -le 5 ] || fail "the bench woke $idle_wakeups times in 5 s with the bridge open and idle"
echo "bridge open and idle: the bench woke $idle_wakeups times in 5 s"

# --- A bridge that goes away in the middle of a frame: one message, no stall.
stop_bridge
start_bridge vanishing --vanish-at-report 9
choose_usb
read_work_log
log_before=$last_log
click Command6
wait_until 30 bridge_says "unplugged at output report 9" || fail "the bridge did not go away"
gone_at=$(date +%s%N)
expect_message "the bridge is gone"
message_ms=$((($(date +%s%N) - gone_at) / 1000000))
[ "$last_message" != "$limit_box" ] || fail "the byte limit again instead of the bridge's loss"
expect_no_message 3
read_work_log || fail "the window does not answer after the bridge went away"
# After the frame's echo, the one line of a bridge that is gone (not the
# missing acknowledgement's, which would send the operator to the board).
gone_lines=$(tail -n +$(($(wc -l <<<"$log_before") + 3)) <<<"$last_log")
[ "$gone_lines" = "操作失败请先联接" ] || fail "after the bridge went away the log got:"$'\n'"$gone_lines"
echo "bridge gone at report 9 of 17: one message (seen within ${message_ms} ms) and" \
    "\"$gone_lines\" in the work log, then the window answers"

# --- A bridge whose output reports are 64 bytes: told once, nothing written.
stop_bridge
start_bridge wide --output-report-bytes 64
choose_usb
expect_message "output reports of 64 bytes"
[ "$last_message" != "$limit_box" ] || fail "the byte limit again instead of the refusal"
click Command6
expect_no_message 3
bridge_says "usb:" && fail "the 64-byte bridge was written to"
echo "64-byte output reports: refused once, nothing written to the bridge"
echo "usb scenario passed in $SECONDS s of guest time"
