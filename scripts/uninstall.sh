#!/usr/bin/env bash
# Removes what `make install` (cmake --install) put in place, by the list of
# files it kept in the build folder, and the bench's own folders it leaves
# empty. Folders shared with other programs stay. A staged install is
# removed with the same DESTDIR it was installed with.
#
#   [DESTDIR=ROOT] uninstall.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
manifest=$1/install_manifest.txt
if [ ! -f "$manifest" ]; then
    echo "make uninstall: $manifest is missing: nothing was installed from this build folder" >&2
    exit 1
fi

removed=0
rule_removed=false
folders=()
# The list ends without a line break.
while IFS= read -r listed || [ -n "$listed" ]; do
    [ -n "$listed" ] || continue
    file=${DESTDIR:-}$listed
    if [ -f "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        removed=$((removed + 1))
        case $listed in /etc/udev/rules.d/* | /usr/lib/udev/rules.d/* | /lib/udev/rules.d/*) rule_removed=true ;; esac
    fi
    folders+=("$(dirname -- "$file")")
done <"$manifest"

for folder in "${folders[@]}"; do
    case $(basename -- "$folder") in
        ork7350*) rmdir --ignore-fail-on-non-empty -- "$folder" 2>/dev/null || true ;;
    esac
done

echo "make uninstall: removed $removed files listed in $manifest"
# udev forgets the bridge's rule once it reads its rules again.
if $rule_removed && [ -z "${DESTDIR:-}" ] && [ "$(id -u)" -eq 0 ] && command -v udevadm >/dev/null; then
    udevadm control --reload 2>/dev/null || true
fi
