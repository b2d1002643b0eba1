#!/usr/bin/env bash
# `cmake --install` into staging folders, as a packager or a user with a home
# prefix runs it: every file lands in its usual place, nothing outside the
# folder it is given, and the code table sits beside the installed bench.
#
#   staged_install.sh CMAKE BUILD_DIR STAGE_DIR
#
# STAGE_DIR is emptied first. STAGE_DIR/prefix keeps the `--prefix` install,
# on which the installed-bench test runs.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 CMAKE BUILD_DIR STAGE_DIR" >&2
    exit 2
fi
cmake=$1 build=$2 stage=$3
rm -rf "$stage"
mkdir -p "$stage"
# Absolute, as the install writes them into its manifest.
stage=$(cd "$stage" && pwd) build=$(cd "$build" && pwd)

# cmake --install writes its manifest into the build folder; keep the one of
# the user's own install (it is how they uninstall).
manifest="$build/install_manifest.txt"
saved=
if [ -f "$manifest" ]; then
    saved="$stage/install_manifest.saved"
    cp -p "$manifest" "$saved"
fi
restore_manifest() {
    if [ -n "$saved" ]; then
        mv -f "$saved" "$manifest"
    else
        rm -f "$manifest"
    fi
}
trap restore_manifest EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The files of one install: ROOT (DESTDIR or empty), PREFIX and UDEV_DIR as
# the install sees them, and the folder that must hold nothing else.
expect_layout() {
    local root=$1 prefix=$2 udev_dir=$3 scanned=$4
    local bin="$root$prefix/bin"
    local expected=(
        "$bin/ork7350-bench"
        "$bin/GBKToBig5AndUnicode.dat"
        "$bin/ork7350-vboard"
        "$bin/ork7350ctl"
        "$root$prefix/share/applications/ork7350-bench.desktop"
        "$root$prefix/share/icons/hicolor/scalable/apps/ork7350-bench.svg"
        "$root$udev_dir/70-ork7350-usb.rules"
    )
    local file
    for file in "${expected[@]}"; do
        [ -f "$file" ] || fail "not installed: $file"
    done
    for file in "$bin/ork7350-bench" "$bin/ork7350-vboard" "$bin/ork7350ctl"; do
        [ -x "$file" ] || fail "not executable: $file"
    done
    # The bench opens the code table in its own folder.
    cmp -s "$build/bin/GBKToBig5AndUnicode.dat" "$bin/GBKToBig5AndUnicode.dat" ||
        fail "the code table beside $bin/ork7350-bench differs from the built one"
    # The installed tool finds the same code table: Big5 gets as far as the port.
    local status=0
    "$bin/ork7350ctl" --port /nonexistent/ork7350-port --encoding big5 say 合成 2>/dev/null ||
        status=$?
    [ "$status" -eq 3 ] || fail "$bin/ork7350ctl did not find its code table (exit $status)"
    # The menu entry starts the installed program and names the installed icon.
    local desktop="$root$prefix/share/applications/ork7350-bench.desktop"
    grep -qx 'Exec=ork7350-bench' "$desktop" || fail "$desktop does not start ork7350-bench"
    grep -qx 'Icon=ork7350-bench' "$desktop" || fail "$desktop does not name the icon"
    local extra
    extra=$(find "$scanned" -type f |
        grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
    [ -z "$extra" ] || fail "unexpected files installed: $extra"
}

install_into() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        fail "install failed: $*"
    fi
}

# A home-style prefix: everything, the udev rule too, stays inside it.
install_into "$stage/prefix.log" "$cmake" --install "$build" --prefix "$stage/prefix"
expect_layout "" "$stage/prefix" "$stage/prefix/lib/udev/rules.d" "$stage/prefix"
outside=$(grep -v "^$stage/prefix/" "$manifest" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# Packagers: DESTDIR with the system prefixes; the rule where udev reads it.
install_into "$stage/usr.log" env DESTDIR="$stage/usr-root" \
    "$cmake" --install "$build" --prefix /usr
expect_layout "$stage/usr-root" /usr /usr/lib/udev/rules.d "$stage/usr-root"
install_into "$stage/usr-local.log" env DESTDIR="$stage/usr-local-root" \
    "$cmake" --install "$build" --prefix /usr/local
expect_layout "$stage/usr-local-root" /usr/local /etc/udev/rules.d "$stage/usr-local-root"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "staged installs complete in $stage"
