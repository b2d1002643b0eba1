#!/usr/bin/env bash
# Starts the bench. Without a board (ORK7350_COM1 unset and no USB-serial
# adapter plugged in) the virtual board is started on a pseudo-terminal and
# COM1 points at it.
set -euo pipefail
bin_dir=${1:-build/bin}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # Said in one line; nothing failed, there is just nowhere to show the window.
  echo "make run: no display (DISPLAY is not set); run it from a desktop session" >&2
  exit 0
fi

board_pid=
cleanup() { [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true; }
trap cleanup EXIT

usb_serial_present() { compgen -G '/dev/ttyUSB*' >/dev/null || compgen -G '/dev/ttyACM*' >/dev/null; }

if [ -z "${ORK7350_COM1:-}" ] && ! usb_serial_present && [ -x "$bin_dir/ork7350-vboard" ]; then
  board_log=$(mktemp -t ork7350-vboard.XXXXXX)
  "$bin_dir/ork7350-vboard" >"$board_log" 2>&1 &
  board_pid=$!
  for _ in $(seq 50); do
    pty=$(sed -n 's/^.*\(\/dev\/pts\/[0-9]*\).*$/\1/p' "$board_log" | head -n1)
    [ -n "$pty" ] && break
    sleep 0.1
  done
  if [ -n "${pty:-}" ]; then
    export ORK7350_COM1=$pty
    echo "Virtual board on $pty (its log: $board_log)"
  fi
fi

"$bin_dir/ork7350-bench"
