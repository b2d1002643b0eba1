#!/usr/bin/env bash
# scripts/install-deps.sh for a user without sudo (a Debian installed with a
# root password): one line saying what to run as root, status 1, and nothing
# installed.
#
#   install_deps.sh SOURCE_DIR
set -uo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Run as a user who is not root: the one running the suite, or nobody.
chmod 755 "$work"
cp "$1/scripts/install-deps.sh" "$work/"

# A PATH with the tools the script uses and no sudo; every package missing.
mkdir "$work/bin"
for tool in bash grep sort id; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho apt-get >>"%s/called"\nexit 1\n' "$work/out" >"$work/bin/apt-get"
chmod 755 "$work/bin/dpkg-query" "$work/bin/apt-get"
mkdir -m 777 "$work/out"

as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
output=$("${as_user[@]}" env -i PATH="$work/bin" bash "$work/install-deps.sh" run 2>&1)
status=$?

[ "$status" -eq 1 ] || fail "exit status $status; output: $output"
[ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] || fail "more than one line: $output"
[[ $output == *"sudo is missing; as root (su -), run: apt-get update -qq && "*"apt-get install "*" qt6-base-dev "* ]] ||
  fail "the line does not say what to run as root: $output"
[ ! -e "$work/out/called" ] || fail "apt-get was called"
echo "passed: $output"
