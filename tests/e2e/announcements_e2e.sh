#!/usr/bin/env bash
# What the bench announces to a screen reader, heard on a private AT-SPI bus
# by announcements.py: the real ork7350-bench in a real X server (Xvfb), its
# COM1 a pseudo-terminal the script plays the board on.
#
#   announcements_e2e.sh BIN_DIR OUT_DIR
#
# Exits 77 (skipped) when Xvfb, xdotool, dbus-run-session, the AT-SPI bus
# launcher or python3-pyatspi is missing.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BIN_DIR OUT_DIR" >&2
    exit 2
fi
bin_dir=$1 out_dir=$2
. "$(dirname "$0")/benchdriver.sh"
private_atspi_session "$0" "$@"

export LC_ALL=C.UTF-8
unset DISPLAY
work="$out_dir/run"
rm -rf "$work" "$out_dir"/{bench.stderr,bus.stderr,xvfb.log,screen-failure.png}
mkdir -p "$work"

bus_pid=''

cleanup() {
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

runtime_dir="$work/runtime"
mkdir -m 700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
env -u WAYLAND_DISPLAY timeout 120 /usr/bin/python3 "$(dirname "$0")/announcements.py" \
    "$bin_dir/ork7350-bench" "$out_dir" || fail "see above"
echo "passed in ${SECONDS} s"
