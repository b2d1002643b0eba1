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

# shellcheck source=keep-install-manifest.sh
source "$(dirname "$0")/keep-install-manifest.sh"
keep_install_manifest "$build"

rm -f "$out"/*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
