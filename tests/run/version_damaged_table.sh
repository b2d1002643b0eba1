#!/usr/bin/env bash
# --version of a bench whose code table is damaged, or something else in its
# place, says what is wrong with it.
# Usage: version_damaged_table.sh BENCH TABLE
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/"
bench="$work/$(basename "$1")"
table="$work/GBKToBig5AndUnicode.dat"
source=$2
failed=0
check() { # how the table is put there; the words expected after its name
  rm -rf "$table"
  eval "$1"
  local output expected
  output=$("$bench" --version)
  expected="code table: $table $2 (Big5 and Unicode can't be sent)"
  if [ "$(printf '%s\n' "$output" | tail -n1)" != "$expected" ]; then
    echo "FAIL ($1): $output" >&2
    failed=1
  fi
}
check 'head -c 44123 "$source" >"$table"' "is damaged: not 96264 bytes"
check 'head -c 96264 /dev/zero >"$table"' \
  "is damaged: its records are not the GBK characters' (all zero, or another file)"
check 'mkfifo "$table"' "is a FIFO, not a regular file"
check 'mkdir "$table"' "is a folder, not a regular file"
check 'ln -s /dev/null "$table"' "is a character device, not a regular file"
[ "$failed" = 0 ] && echo "passed"
exit "$failed"
