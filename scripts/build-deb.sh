#!/usr/bin/env bash
# Builds the Debian package from a build folder's install rules with CPack:
# OUT_DIR/ork7350-bench_<version>_amd64.deb (OUT_DIR: BUILD_DIR/package).
# Builds nothing else: run it after the build.
#
#   build-deb.sh BUILD_DIR [OUT_DIR]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [OUT_DIR]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-$build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# CPack installs through the build folder and writes its manifest there; keep
# the one of the user's own install (it is how they uninstall).
manifest="$build/install_manifest.txt"
saved=$(mktemp)
had_manifest=false
if [ -f "$manifest" ]; then
    cp -p "$manifest" "$saved"
    had_manifest=true
fi
restore_manifest() {
    if $had_manifest; then mv -f "$saved" "$manifest"; else rm -f "$manifest" "$saved"; fi
}
trap restore_manifest EXIT

rm -f "$out"/*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
