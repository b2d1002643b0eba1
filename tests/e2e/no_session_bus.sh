#!/usr/bin/env bash
# Started where the session has no D-Bus (a test station, ssh -X): the bench
# starts no bus of its own (dbus-launch, dbus-daemon) and leaves no process
# behind when it ends.
#
#   no_session_bus.sh BIN_DIR OUT_DIR
#
# Exits 77 (skipped) when Xvfb, xdotool, xprop, dbus-send or dbus-launch is
# missing: without dbus-launch no bus can be started, and the check would
# prove nothing.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BIN_DIR OUT_DIR" >&2
    exit 2
fi
bin_dir=$1 out_dir=$2
. "$(dirname "$0")/benchdriver.sh"
require_tools Xvfb xdotool xprop dbus-send dbus-launch

export LC_ALL=C.UTF-8
unset DISPLAY
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{bench.stderr,xvfb.log,screen-failure.png}
mkdir -p "$work"
last_log=''

bench_pid=''
a11y_pid='' # the test's own accessibility bus, below
cleanup() {
    stop_process "$bench_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# The bus processes started for this X server: dbus-launch keeps the
# display it served in its environment, and so does the daemon it starts.
bus_processes() {
    local pid
    for pid in $(pgrep -x dbus-launch) $(pgrep -x dbus-daemon); do
        [ "$pid" != "$a11y_pid" ] || continue
        { tr '\0' '\n' <"/proc/$pid/environ" | grep -qxF "DISPLAY=$DISPLAY" &&
            echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline")"; } 2>/dev/null || true
    done
}

# Runs the bench to its window and ends it with SIGTERM, as logging out would.
run_bench() {
    env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$runtime_dir" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        XDG_STATE_HOME="$work/state" "$bin_dir/ork7350-bench" >/dev/null 2>"$out_dir/bench.stderr" &
    bench_pid=$!
    wait_until 30 find_window || fail "the bench's window did not appear"
    # The accessibility bridge asks for the bus as the first widgets change.
    sleep 1
    running=$(bus_processes)
    if declare -F while_running >/dev/null; then
        while_running
    fi
    kill -TERM "$bench_pid"
    wait "$bench_pid" || fail "the bench ended with status $? on SIGTERM (see $out_dir/bench.stderr)"
    bench_pid=''
    sleep 0.5
    left=$(bus_processes)
    for pid in $(printf '%s\n' "$running" "$left" | cut -d' ' -f1 | sort -u); do
        kill "$pid" 2>/dev/null || true
    done
    [ -z "$running" ] || fail "the bench started a session bus: $running"
    [ -z "$left" ] || fail "left behind: $left"
    [ ! -d "$work/home/.dbus" ] || fail "a session bus was launched: $(ls -R "$work/home/.dbus")"
}

start_x_server "$work"
runtime_dir="$work/runtime"
mkdir -m 700 "$runtime_dir" "$work/home"
# No bus address, and no bus in the runtime folder where libdbus looks next.
run_bench
echo "no session bus started, nothing left behind"

# A screen reader's bus published on the display (as at-spi-bus-launcher does
# for programs run as root): the bench still joins it, and starts nothing.
cleanup_a11y() {
    stop_process "$a11y_pid"
    cleanup
}
trap cleanup_a11y EXIT
dbus-daemon --session --nofork --address="unix:path=$work/a11y-bus" --print-address=3 \
    3>"$work/a11y-address" 2>/dev/null &
a11y_pid=$!
wait_until 10 test -s "$work/a11y-address" || fail "the accessibility bus did not start"
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$(head -n1 "$work/a11y-address")"
names_on_a11y_bus() {
    dbus-send --bus="$(head -n1 "$work/a11y-address")" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.ListNames | grep -c '":1\.'
}
joined=0
while_running() { joined=$(($(names_on_a11y_bus) - 1)); } # less dbus-send's own
run_bench
[ "$joined" -ge 1 ] || fail "the bench did not join the accessibility bus of the display"
echo "passed: no session bus started, nothing left behind; the display's accessibility bus joined"
