#!/usr/bin/env bash
# `cmake --install` into staging folders, as a packager or a user with a home
# prefix runs it: every file lands in its usual place, nothing outside the
# folder it is given, and the code table sits in the data folder the
# installed bench looks in. The last one is then removed as `make uninstall`
# removes it.
#
#   staged_install.sh CMAKE BUILD_DIR STAGE_DIR PROGRAM…
#
# PROGRAM…: the programs the build installs, each with its manual page.
# STAGE_DIR is emptied first. STAGE_DIR/prefix keeps the `--prefix` install,
# on which the installed-bench test runs.
set -euo pipefail

if [ $# -lt 4 ]; then
    echo "usage: $0 CMAKE BUILD_DIR STAGE_DIR PROGRAM…" >&2
    exit 2
fi
cmake=$1 build=$2 stage=$3
shift 3
programs=()
for program in "$@"; do
    [ -n "$program" ] && programs+=("$program")
done
rm -rf "$stage"
mkdir -p "$stage"
# Absolute, as the install writes them into its manifest.
stage=$(cd "$stage" && pwd) build=$(cd "$build" && pwd)

manifest="$build/install_manifest.txt"
# shellcheck source=../../scripts/keep-install-manifest.sh
source "$(dirname "$0")/../../scripts/keep-install-manifest.sh"
keep_install_manifest "$build"

# The desktop ID names the menu entry and the AppStream record.
app_id=${ORK_APP_ID:?the desktop ID (ORK_APP_ID) is not given}
icon_sizes=(16 22 24 32 48 64 128 256)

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
    local table="$root$prefix/share/ork7350-bench/GBKToBig5AndUnicode.dat"
    local desktop="$root$prefix/share/applications/$app_id.desktop"
    local metainfo="$root$prefix/share/metainfo/$app_id.metainfo.xml"
    local expected=(
        "$table"
        "$desktop"
        "$metainfo"
        "$root$prefix/share/icons/hicolor/scalable/apps/ork7350-bench.svg"
        "$root$prefix/share/doc/ork7350-bench/copyright"
        "$root$prefix/share/doc/ork7350-bench/changelog.gz"
        "$root$prefix/share/doc/ork7350-bench/README.md"
        "$root$udev_dir/70-ork7350-usb.rules"
    )
    local size
    for size in "${icon_sizes[@]}"; do
        expected+=("$root$prefix/share/icons/hicolor/${size}x$size/apps/ork7350-bench.png")
    done
    local program
    for program in "${programs[@]}"; do
        expected+=("$bin/$program" "$root$prefix/share/man/man1/$program.1.gz")
    done
    local file
    for file in "${expected[@]}"; do
        [ -f "$file" ] || fail "not installed: $file"
    done
    for program in "${programs[@]}"; do
        file=$bin/$program
        [ -x "$file" ] || fail "not executable: $file"
    done
    cmp -s "$build/bin/GBKToBig5AndUnicode.dat" "$table" ||
        fail "the installed code table $table differs from the built one"
    # The installed tool finds the same code table: Big5 gets as far as the port.
    if [[ " ${programs[*]} " == *" ork7350ctl "* ]]; then
        local status=0
        "$bin/ork7350ctl" --port /nonexistent/ork7350-port --encoding big5 say 合成 2>/dev/null ||
            status=$?
        [ "$status" -eq 3 ] || fail "$bin/ork7350ctl did not find its code table (exit $status)"
        expected+=("$root$prefix/share/bash-completion/completions/ork7350ctl"
                   "$root$prefix/share/doc/ork7350-bench/ork7350ctl-events.schema.json")
        # The completion offers the commands once bash has read it.
        local offered
        offered=$(bash -c 'source "$1"; COMP_WORDS=(ork7350ctl w); COMP_CWORD=1
                           _ork7350ctl; echo "${COMPREPLY[*]}"' - \
            "$root$prefix/share/bash-completion/completions/ork7350ctl")
        [ "$offered" = "wait wake" ] || fail "the completion of 'ork7350ctl w' offers: $offered"
    fi
    # The manual pages keep their Chinese, and link each other.
    for program in "${programs[@]}"; do
        file="$root$prefix/share/man/man1/$program.1.gz"
        ! zcat "$file" | grep -q '??' || fail "$file has literal question marks"
        for other in "${programs[@]}"; do
            [ "$other" = "$program" ] || zcat "$file" | grep -qF ".BR ${other//-/\\-} (1)" ||
                fail "$file does not name $other in SEE ALSO"
        done
    done
    # The installed README links nothing the install does not hold beside it.
    local readme="$root$prefix/share/doc/ork7350-bench/README.md" target
    while IFS= read -r target; do
        case $target in http://* | https://* | '#'*) continue ;; esac
        [ -e "$(dirname "$readme")/${target%%#*}" ] || fail "$readme links $target, which is not installed"
    done < <(grep -o '](\([^)]*\))' "$readme" | sed 's/^](\(.*\))$/\1/')
    # The menu entry starts the installed program and names the installed icon;
    # its actions show the USB option and start the virtual board.
    grep -qx 'Exec=ork7350-bench' "$desktop" || fail "$desktop does not start ork7350-bench"
    grep -qx 'Icon=ork7350-bench' "$desktop" || fail "$desktop does not name the icon"
    grep -qx 'Exec=ork7350-bench --usb' "$desktop" || fail "$desktop has no action with the USB option"
    grep -qx 'Exec=ork7350-bench --demo' "$desktop" || fail "$desktop has no action with the virtual board"
    grep -qx 'Actions=demo;usb;' "$desktop" || fail "$desktop lists its actions as: $(grep '^Actions=' "$desktop")"
    # Each icon is drawn at its own size.
    for size in "${icon_sizes[@]}"; do
        file "$root$prefix/share/icons/hicolor/${size}x$size/apps/ork7350-bench.png" |
            grep -q "PNG image data, $size x $size," || fail "the ${size}x$size icon is no such PNG"
    done
    # What software centres read: valid (nothing fetched), naming the menu entry.
    if [ -f "$metainfo" ]; then
        appstreamcli validate --no-net --pedantic "$metainfo" >"$stage/appstream.log" 2>&1 ||
            fail "appstreamcli validate: $(cat "$stage/appstream.log")"
        grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
            fail "$metainfo does not name $app_id.desktop"
        grep -q "<id>$app_id</id>" "$metainfo" || fail "$metainfo is not $app_id"
        grep -q '<image>https://[^<]*/bench-window.png</image>' "$metainfo" ||
            fail "$metainfo shows no screenshot"
    fi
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

# `make uninstall` takes the last install away again: no file of it is left,
# nor the bench's own folders.
install_into "$stage/uninstall.log" env DESTDIR="$stage/usr-local-root" \
    bash "$(dirname "$0")/../../scripts/uninstall.sh" "$build"
left=$(find "$stage/usr-local-root" -type f -o -type l -o -type d -name 'ork7350*')
[ -z "$left" ] || fail "left after make uninstall: $left"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "staged installs complete in $stage"
