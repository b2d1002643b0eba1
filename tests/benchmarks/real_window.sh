#!/usr/bin/env bash
# Runs the real-window figures (realwindow_timing) in a private X server.
#   real_window.sh BIN_DIR
# Without Xvfb it says so in one line and succeeds: the other figures stand.
set -euo pipefail
bin_dir=$1
if ! command -v Xvfb >/dev/null; then
    echo "real window figures skipped: Xvfb is not installed (scripts/install-deps.sh installs it)"
    exit 0
fi
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
xvfb_pid=''
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display itself and names it on the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "real window figures skipped: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb ${ORK_BENCH_WRAPPER:-} "$bin_dir/realwindow_timing"
