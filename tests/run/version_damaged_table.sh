#!/usr/bin/env bash
# --version of a bench whose code table was cut short says it is damaged.
# Usage: version_damaged_table.sh BENCH TABLE
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/"
head -c 44123 "$2" >"$work/GBKToBig5AndUnicode.dat"
output=$("$work/$(basename "$1")" --version)
expected="code table: $work/GBKToBig5AndUnicode.dat is damaged: not 96264 bytes (Big5 and Unicode can't be sent)"
if [ "$(printf '%s\n' "$output" | tail -n1)" != "$expected" ]; then
  echo "FAIL: $output" >&2
  exit 1
fi
echo "passed"
