#!/usr/bin/env bash
# Where the bench can't show its window, and what `make run` leaves behind.
#
#   display_edges.sh bench-without-display BENCH
#   display_edges.sh bench-unanswered-display BENCH
#   display_edges.sh bench-without-platform BENCH
#   display_edges.sh make-run-without-display SOURCE_DIR
#   display_edges.sh run-bench-cleans-up SOURCE_DIR VBOARD
set -uo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the command; its status lands in $status, stdout and stderr in $output.
capture() {
  output=$("$@" 2>&1)
  status=$?
}

expect_one_line() { # PATTERN
  [ "$status" -ne 0 ] || fail "exit status 0; output: $output"
  [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] || fail "more than one line: $output"
  [[ $output =~ $1 ]] || fail "the line does not match /$1/: $output"
  [[ $output != *qt.qpa* ]] || fail "Qt's plugin errors: $output"
}

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

case ${1:-} in
bench-without-display)
  capture "${no_display[@]}" "$2"
  expect_one_line '^ork7350-bench: no display'
  ;;

bench-unanswered-display)
  # A display number no X server serves here.
  n=4242
  while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  capture "${no_display[@]}" DISPLAY=":$n" "$2"
  expect_one_line "^ork7350-bench: the X server on DISPLAY=:$n does not answer"
  ;;

bench-without-platform)
  # Where no platform plugin can start: a Wayland display nobody serves (Qt's
  # Wayland plugin installed), with and without the X fallback, and a plugin
  # that does not exist.
  runtime="$work/runtime"
  mkdir -m 700 "$runtime"
  n=4242
  while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  # plugins tried | why (the Wayland plugin itself says it found no display) | settings
  cases=(
    "wayland|: Failed to create wl_display|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nobody-0"
    "wayland, xcb|: Failed to create wl_display.*; could not connect to display|XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=nobody-0"
    "wayland, xcb|: Failed to create wl_display.*; could not connect to display :$n|QT_QPA_PLATFORM=wayland;xcb WAYLAND_DISPLAY=nobody-0 DISPLAY=:$n"
    "no-such-platform|;|QT_QPA_PLATFORM=no-such-platform"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r tried why settings <<<"$entry"
    read -ra settings <<<"$settings"
    capture "${no_display[@]}" XDG_RUNTIME_DIR="$runtime" "${settings[@]}" "$2"
    [ "$status" -eq 1 ] || fail "${settings[*]}: exit status $status, not 1: $output"
    expect_one_line "^ork7350-bench: no platform plugin could show the window \\(tried $tried\\)$why"
  done
  # The options that only print still work there.
  capture "${no_display[@]}" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=wayland \
    WAYLAND_DISPLAY=nobody-0 "$2" --help
  [ "$status" -eq 0 ] && [[ $output == *--demo* ]] || fail "--help without a platform: $output"
  ;;

make-run-without-display)
  # Nothing may be installed or built: every tool that would is a stub that
  # leaves a mark.
  mkdir "$work/stubs"
  for tool in cmake ninja apt-get dpkg-query sudo; do
    printf '#!/bin/sh\necho %s >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/stubs/$tool"
    chmod +x "$work/stubs/$tool"
  done
  capture "${no_display[@]}" PATH="$work/stubs:$PATH" \
    make --no-print-directory -C "$2" run BUILD_DIR="$work/build"
  expect_one_line 'no display \(DISPLAY is not set\)'
  [ ! -e "$work/called" ] || fail "make run called: $(tr '\n' ' ' <"$work/called")"
  [ ! -e "$work/build" ] || fail "make run made its build folder"
  ;;

run-bench-cleans-up)
  # The real virtual board, and a bench that reports what it found and closes
  # (once normally, once failing): the board and its folder must be gone after.
  source_dir=$2
  mkdir -p "$work/bin" "$work/tmp"
  ln -s "$3" "$work/bin/ork7350-vboard"
  cat >"$work/bin/ork7350-bench" <<'BENCH'
#!/usr/bin/env bash
[ -c "$ORK7350_COM1" ] || { echo "no board on '$ORK7350_COM1'"; exit 9; }
for fd in /proc/[0-9]*/fd/1; do
  case $(readlink "$fd" 2>/dev/null) in "$TMPDIR"/*) pid=${fd#/proc/}; echo "${pid%%/*}" >"$REPORT" ;; esac
done
exit "$BENCH_STATUS"
BENCH
  chmod +x "$work/bin/ork7350-bench"
  for bench_status in 0 3; do
    rm -f "$work/board.pid"
    capture env -u ORK7350_COM1 QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" REPORT="$work/board.pid" \
      BENCH_STATUS=$bench_status bash "$source_dir/scripts/run-bench.sh" "$work/bin"
    [ "$status" -eq "$bench_status" ] || fail "exit status $status, not the bench's $bench_status: $output"
    [ -s "$work/board.pid" ] || fail "the bench found no virtual board: $output"
    board=$(cat "$work/board.pid")
    for _ in $(seq 50); do [ -e "/proc/$board" ] || break; sleep 0.1; done
    [ ! -e "/proc/$board" ] || fail "the virtual board ($board) still runs"
    leftover=$(ls -A "$work/tmp")
    [ -z "$leftover" ] || fail "left in the temporary folder: $leftover"
  done
  ;;

*)
  fail "usage: $0 bench-without-display|bench-unanswered-display|bench-without-platform BENCH | make-run-without-display SOURCE_DIR | run-bench-cleans-up SOURCE_DIR VBOARD"
  ;;
esac
echo "passed: $1"
