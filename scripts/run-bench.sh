#!/usr/bin/env bash
# Starts the bench. Without a board (ORK7350_COM1 unset and no USB-serial
# adapter plugged in) the virtual board is started on a pseudo-terminal and
# COM1 points at it; the board and its folder are gone again when the bench
# closes.
set -euo pipefail
bin_dir=${1:-build/bin}

if ! problem=$(bash "$(dirname "$0")/check-display.sh"); then
  echo "run-bench.sh: $problem" >&2
  exit 1
fi

board_pid=
board_dir=
cleanup() {
  if [ -n "$board_pid" ]; then
    kill "$board_pid" 2>/dev/null || true
    wait "$board_pid" 2>/dev/null || true
  fi
  if [ -n "$board_dir" ]; then
    rm -rf "$board_dir"
  fi
}
trap cleanup EXIT
# Ctrl+C or a kill ends the script through its EXIT trap too.
trap 'exit 130' INT
trap 'exit 143' TERM

usb_serial_present() { compgen -G '/dev/ttyUSB*' >/dev/null || compgen -G '/dev/ttyACM*' >/dev/null; }

if [ -z "${ORK7350_COM1:-}" ] && ! usb_serial_present && [ -x "$bin_dir/ork7350-vboard" ]; then
  board_dir=$(mktemp -d -t ork7350-vboard.XXXXXX)
  board_log=$board_dir/board.log
  # The board's speech libraries keep their own temporary files (PulseAudio's
  # pulse-* folder where no runtime folder is set): in the board's folder, they
  # go with it.
  TMPDIR=$board_dir "$bin_dir/ork7350-vboard" >"$board_log" 2>&1 &
  board_pid=$!
  for _ in $(seq 50); do
    pty=$(sed -n 's/^.*\(\/dev\/pts\/[0-9]*\).*$/\1/p' "$board_log" | head -n1)
    [ -n "$pty" ] && break
    sleep 0.1
  done
  if [ -n "${pty:-}" ]; then
    export ORK7350_COM1=$pty
    echo "Virtual board on $pty (its log, while the bench runs: $board_log)"
  fi
fi

"$bin_dir/ork7350-bench"
