#!/usr/bin/env bash
# The Debian package, as users get it.
#
#   deb_package.sh build    BUILD_DIR WORK_DIR          builds it into WORK_DIR
#   deb_package.sh contents WORK_DIR VERSION PROGRAM…   its files, modes and fields
#                                                       (each PROGRAM with its manual page)
#   deb_package.sh lintian  WORK_DIR                    no lintian errors
#   deb_package.sh install  WORK_DIR                    installs, runs, removes it
#
# The last three check the package the first one built (a CTest fixture).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "ok"
}
the_package() {
    local debs=("$1"/deb/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
        echo "no single package in $1/deb" >&2
        exit 1
    }
    echo "${debs[0]}"
}

build() {
    local build=$1 work=$2
    rm -rf "$work"
    mkdir -p "$work"
    bash "$here/../../scripts/build-deb.sh" "$build" "$work/deb"
}

# Every file and folder with its mode and owner, exactly.
contents() {
    local work=$1 version=$2
    local app_id=${ORK_APP_ID:?the desktop ID (ORK_APP_ID) is not given}
    shift 2
    local deb
    deb=$(the_package "$work")
    [ "$(basename "$deb")" = "ork7350-bench_${version}_amd64.deb" ] ||
        fail "package named $(basename "$deb")"

    local files=(
        "-rw-r--r-- ./usr/lib/udev/rules.d/70-ork7350-usb.rules"
        "-rw-r--r-- ./usr/share/applications/$app_id.desktop"
        "-rw-r--r-- ./usr/share/metainfo/$app_id.metainfo.xml"
        "-rw-r--r-- ./usr/share/doc/ork7350-bench/changelog.gz"
        "-rw-r--r-- ./usr/share/doc/ork7350-bench/copyright"
        "-rw-r--r-- ./usr/share/doc/ork7350-bench/README.md"
        "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/ork7350-bench.svg"
        "-rw-r--r-- ./usr/share/ork7350-bench/GBKToBig5AndUnicode.dat"
    )
    local size
    for size in 16 22 24 32 48 64 128 256; do
        files+=("-rw-r--r-- ./usr/share/icons/hicolor/${size}x$size/apps/ork7350-bench.png")
    done
    local program
    for program in "$@"; do
        [ -n "$program" ] || continue
        files+=("-rwxr-xr-x ./usr/bin/$program" "-rw-r--r-- ./usr/share/man/man1/$program.1.gz")
        [ "$program" != ork7350ctl ] ||
            files+=("-rw-r--r-- ./usr/share/bash-completion/completions/ork7350ctl"
                    "-rw-r--r-- ./usr/share/doc/ork7350-bench/ork7350ctl-events.schema.json")
    done
    local expected entry path
    expected=$(
        for entry in "${files[@]}"; do
            echo "$entry"
            path=${entry#* }
            while path=$(dirname "$path") && [ "$path" != . ]; do
                echo "drwxr-xr-x $path/"
            done
        done | sort -u
    )
    local actual
    actual=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" { print "not root-owned: " $0; next }
                                       { print $1, $6 }' | sort)
    if [ "$actual" != "$expected" ]; then
        fail "the package's files differ from the expected ones (< expected, > in the package):"
        diff <(echo "$expected") <(echo "$actual") >&2 || true
    fi

    local field
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = ork7350-bench ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
    [ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
    local depends
    depends=$(field Depends)
    local needed
    for needed in libqt6widgets6 libqt6serialport6 libhidapi-hidraw0 qt6-wayland \
        "fonts-wqy-microhei | fonts-noto-cjk"; do
        [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
    done
    [[ $depends != *espeak* ]] || fail "espeak-ng is a requirement: $depends"
    [[ $(field Recommends) == *libespeak-ng1* ]] || fail "Recommends: $(field Recommends)"
    local description
    description=$(field Description)
    for needed in ork7350ctl "ork7350-vboard, a virtual"; do
        [[ $description == *"$needed"* ]] || fail "Description does not name $needed"
    done

    local control
    control=$(dpkg-deb -I "$deb")
    for script in postinst postrm; do
        grep -Eq "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script " <<<"$control" ||
            fail "$script is missing or not executable"
    done
    # The changelog's entry is the package's version.
    local top
    top=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/ork7350-bench/changelog.gz |
        gzip -dc | head -n1)
    [[ $top == "ork7350-bench ($version) "* ]] || fail "changelog begins: $top"
    finish
}

run_lintian() {
    local work=$1 deb status=0
    deb=$(the_package "$work")
    # Every tag is printed (the test's log lists the warnings); errors fail.
    lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>&1 ||
        status=$?
    [ "$status" -eq 0 ] || fail "lintian reports errors"
    finish
}

# The maintainer scripts under each condition, with udevadm recorded. The
# udev runtime folder is moved into the scratch folder to play "udev runs".
maintainer_scripts() {
    local control=$1 scratch=$2
    mkdir -p "$scratch/stub"
    cat >"$scratch/stub/udevadm" <<STUB
#!/bin/sh
echo "\$*" >>"$scratch/udevadm.calls"
exit \${UDEVADM_STATUS:-0}
STUB
    chmod +x "$scratch/stub/udevadm"
    local reload="control --reload-rules"
    local trigger="trigger --subsystem-match=hidraw --action=change"
    # script | argument | udev runs | DPKG_ROOT | udevadm's status | calls expected
    local cases=(
        "postinst|configure|yes||0|$reload;$trigger"
        "postinst|configure|no||0|"
        "postinst|configure|yes||1|$reload;$trigger"
        "postinst|configure|yes|/srv/other-root|0|"
        "postinst|abort-upgrade|yes||0|"
        "postrm|remove|yes||0|$reload"
        "postrm|remove|yes||1|$reload"
        "postrm|remove|no||0|"
        "postrm|purge|yes||0|"
        "postrm|remove|yes|/srv/other-root|0|"
    )
    local entry script argument udev root status calls
    for entry in "${cases[@]}"; do
        IFS='|' read -r script argument udev root status calls <<<"$entry"
        local copy="$scratch/$script"
        sed "s|^udev_runtime=/run/udev\$|udev_runtime=$scratch/run-udev|" \
            "$control/$script" >"$copy"
        grep -q "^udev_runtime=$scratch/run-udev\$" "$copy" ||
            fail "$script does not name its udev runtime folder as expected"
        rm -rf "$scratch/run-udev" "$scratch/udevadm.calls"
        [ "$udev" = yes ] && mkdir "$scratch/run-udev"
        local rc=0
        env PATH="$scratch/stub:$PATH" DPKG_ROOT="$root" UDEVADM_STATUS="$status" \
            sh "$copy" "$argument" || rc=$?
        [ "$rc" -eq 0 ] || fail "$script $argument ($entry) exits $rc"
        local got=
        [ -f "$scratch/udevadm.calls" ] && got=$(paste -sd';' "$scratch/udevadm.calls")
        [ "$got" = "$calls" ] || fail "$script $argument ($entry) runs udevadm '$got'"
    done
}

install() {
    local work=$1 deb
    deb=$(the_package "$work")
    local scratch="$work/install"
    rm -rf "$scratch"
    mkdir -p "$scratch"

    dpkg-deb -e "$deb" "$scratch/control"
    for script in postinst postrm; do
        sh -n "$scratch/control/$script" || fail "$script is no valid sh script"
    done
    maintainer_scripts "$scratch/control" "$scratch/scripts"

    # dpkg itself into a scratch root; the maintainer scripts run outside it
    # (they see DPKG_ROOT), the libraries it depends on are the host's.
    local root="$scratch/root"
    local admin="$root/var/lib/dpkg"
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
    : >"$admin/status"
    local dpkg=(dpkg "--root=$root" --log=/dev/null --force-script-chrootless --force-depends)
    if [ "$(id -u)" -ne 0 ]; then
        dpkg=(fakeroot "${dpkg[@]}")
    fi
    "${dpkg[@]}" --install "$deb" >"$scratch/dpkg-install.log" 2>&1 || {
        cat "$scratch/dpkg-install.log" >&2
        fail "dpkg --install failed"
    }
    local status
    status=$(dpkg-query "--admindir=$admin" -W -f='${Status}' ork7350-bench 2>&1 || true)
    [ "$status" = "install ok installed" ] || fail "after installing, the package is '$status'"

    # The installed bench finds its code table where the package put it.
    local version
    version=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$scratch" \
        "$root/usr/bin/ork7350-bench" --version 2>"$scratch/bench.stderr") ||
        fail "the installed bench's --version failed: $(cat "$scratch/bench.stderr")"
    echo "$version"
    local expected
    expected=$(printf 'ork7350-bench %s\ncode table: %s' "$(dpkg-deb -f "$deb" Version)" \
        "$root/usr/share/ork7350-bench/GBKToBig5AndUnicode.dat")
    [ "$version" = "$expected" ] || fail "the installed bench says: $version"

    # Removing it leaves only dpkg's own records; purging drops those too.
    left_outside_dpkg() {
        (cd "$root" && find . -mindepth 1 ! -path ./var ! -path ./var/lib ! -path ./var/lib/dpkg \
            ! -path './var/lib/dpkg/*')
    }
    "${dpkg[@]}" --remove ork7350-bench >"$scratch/dpkg-remove.log" 2>&1 || {
        cat "$scratch/dpkg-remove.log" >&2
        fail "dpkg --remove failed"
    }
    local left
    left=$(left_outside_dpkg)
    [ -z "$left" ] || fail "left behind after removing: $left"
    "${dpkg[@]}" --purge ork7350-bench >>"$scratch/dpkg-remove.log" 2>&1 || {
        cat "$scratch/dpkg-remove.log" >&2
        fail "dpkg --purge failed"
    }
    left=$(left_outside_dpkg; find "$admin/info" -name 'ork7350-bench.*')
    [ -z "$left" ] || fail "left behind after purging: $left"
    finish
}

command=${1:-}
shift || true
case $command in
build) [ $# -eq 2 ] && build "$@" ;;
contents) [ $# -ge 3 ] && contents "$@" ;;
lintian) [ $# -eq 1 ] && run_lintian "$@" ;;
install) [ $# -eq 1 ] && install "$@" ;;
*)
    echo "usage: $0 build|contents|lintian|install ARGS…" >&2
    exit 2
    ;;
esac
