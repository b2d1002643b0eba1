# Sourced by scripts that install from a build folder for their own ends
# (staging, packing): cmake --install and cpack write their manifest into the
# build folder, and the one of the user's own install is how they uninstall.
#
#   keep_install_manifest BUILD_DIR    restores it when the script exits

keep_install_manifest() {
    _kept_manifest="$1/install_manifest.txt"
    _kept_copy=
    if [ -f "$_kept_manifest" ]; then
        _kept_copy=$(mktemp)
        cp -p "$_kept_manifest" "$_kept_copy"
    fi
    trap _restore_install_manifest EXIT
}

_restore_install_manifest() {
    if [ -n "$_kept_copy" ]; then
        mv -f "$_kept_copy" "$_kept_manifest"
    else
        rm -f "$_kept_manifest"
    fi
}
