#!/usr/bin/env bash
# The bench through the real screen reader: Orca, speaking through
# speech-dispatcher's dummy module (no sound card), on a private session bus
# with Xvfb, openbox and the AT-SPI bus. The operator works by keys only;
# every utterance is read from Orca's debug file (its `SPEECH OUTPUT:` lines):
# 合成 and its answer, 停止, the 音量 bar, the board gone and a 合成 that did
# not go out.
#
#   orca_e2e.sh BIN_DIR OUT_DIR
#
# Exits 77 (skipped) when a tool is missing, or when another Orca of this
# user runs (Orca refuses to start then).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BIN_DIR OUT_DIR" >&2
    exit 2
fi
bin_dir=$1 out_dir=$2
. "$(dirname "$0")/benchdriver.sh"
require_tools orca speech-dispatcher openbox Xvfb xdotool dbus-run-session "$bus_launcher"
if pgrep -u "$(id -u)" -x orca >/dev/null; then
    echo "skipped: another Orca of this user is running"
    exit 77
fi

if [ -z "${ORK_PRIVATE_SESSION_BUS:-}" ]; then
    ORK_PRIVATE_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{board.log,board.stderr,bench.stderr,bus.stderr,xvfb.log,orca.*,speech.txt,screen-failure.png}
mkdir -p "$work"
speech="$out_dir/speech.txt"

board_pid='' bus_pid='' wm_pid='' orca_pid=''

describe_failure() {
    echo "--- what Orca said:"
    cat "$speech" 2>/dev/null
}
cleanup() {
    stop_process "$bench_pid"
    stop_process "$board_pid"
    stop_process "$orca_pid"
    stop_process "$wm_pid"
    stop_process "$bus_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# speech-dispatcher without a sound card: the dummy module, libao's null driver.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$work/speechd-log"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "libao"
LogDir "$work/speechd-log"
CONF
echo default_driver=null >"$HOME/.libao"

start_x_server "$work"
openbox >"$out_dir/openbox.log" 2>&1 &
wm_pid=$!
"$bus_launcher" --launch-immediately 2>"$out_dir/bus.stderr" &
bus_pid=$!

# Named orca, so Orca's own check for another Orca sees this one.
ln -s /usr/bin/python3 "$work/orca"
"$work/orca" "$(dirname "$0")/orca_line_buffered.py" --debug-file="$out_dir/orca.debug" \
    >"$out_dir/orca.stdout" 2>&1 &
orca_pid=$!
# Each utterance Orca spoke (its first line).
said() { sed -n "s/^[0-9:.]* - SPEECH OUTPUT: '\(.*\)' *{'established.*/\1/p" "$out_dir/orca.debug" 2>/dev/null; }
wait_until 60 grep -qs "SPEECH OUTPUT: 'Screen reader on" "$out_dir/orca.debug" ||
    fail "Orca did not start (see $out_dir/orca.stdout)"

start_board "$out_dir/board.log" "$out_dir/board.stderr" || fail "the virtual board did not print its pty"
env QT_QPA_PLATFORM=xcb ORK7350_COM1="$board_pty" "$bin_dir/ork7350-bench" \
    >/dev/null 2>"$out_dir/bench.stderr" &
bench_pid=$!
wait_until 30 find_window || fail "the bench's window did not appear"
wait_until 30 grep -qs "SPEECH OUTPUT: '发送文本" "$out_dir/orca.debug" ||
    fail "Orca did not read the window"

# One step: KEY pressed, then what Orca says until it has said every PART
# (each a fixed string), at most 15 s.
mark=0
step() {
    local what=$1 key=$2
    shift 2
    mark=$(said | wc -l)
    xdo key --clearmodifiers "$key"
    heard_all() {
        local new part
        new=$(said | tail -n +$((mark + 1)))
        for part in "$@"; do
            [[ $new == *"$part"* ]] || return 1
        done
    }
    wait_until 15 heard_all "$@" || true
    sleep 1
    {
        echo "== $what ($key):"
        said | tail -n +$((mark + 1))
    } | tee -a "$speech"
    heard_all "$@" || fail "after $what Orca should have said: $*"
}

step 合成 ctrl+Return "合成帧，" "返回：41  接收成功"
step 停止 Escape "停止帧，4 字节"

# The 音量 bar, focused as a reader's focus command does: heard as the number
# its tag sends, and one step right sends and says [v6].
/usr/bin/python3 - <<'PY' || fail "could not focus the 音量 bar"
import sys
import pyatspi

def find(accessible):
    for child in accessible:
        if child is None:
            continue
        if child.name == "音量" and child.getRoleName() == "scroll bar":
            return child
        found = find(child)
        if found:
            return found

for app in pyatspi.Registry.getDesktop(0):
    for window in app or []:
        if window is not None and window.name.startswith("Qelvar-ORK7350"):
            bar = find(window)
            if bar and bar.queryComponent().grabFocus():
                sys.exit(0)
sys.exit(1)
PY
wait_until 15 bash -c "grep -q \"SPEECH OUTPUT: '音量 scroll bar 5\\.'\" '$out_dir/orca.debug'" ||
    fail "Orca should have said the 音量 bar's value, 5"
sleep 1
step "音量 one step right" Right "标记帧，9 字节"
said | tail -n 3 | grep -qx 6 || fail "Orca should have said the bar's new value, 6"
mark=$(said | wc -l)
stop_process "$board_pid"
board_pid=''
wait_until 15 bash -c "sed -n '$((mark + 1)),\$p' '$out_dir/orca.debug' | grep -q 串口连接已断开" ||
    fail "Orca should have said the port was lost"
sleep 1
step "合成 with the board gone" ctrl+Return "合成帧，" "数据帧没有发出"
echo "passed in ${SECONDS} s"
