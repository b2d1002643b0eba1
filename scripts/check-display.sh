#!/usr/bin/env bash
# Prints one line and exits non-zero when there is nowhere to show the
# bench's window. The Makefile runs it before `make run` installs or builds
# anything; run-bench.sh before it starts the board.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "no display (DISPLAY is not set): run make run from a desktop session"
  exit 1
fi
