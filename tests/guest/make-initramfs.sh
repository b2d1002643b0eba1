#!/usr/bin/env bash
# Packs the guest's initramfs: busybox, the /init script and the kernel
# modules the guest needs (the host's root over 9p, /dev/uhid with hidraw,
# the USB-serial adapter on xHCI), in the order modprobe would load them.
#
#   make-initramfs.sh KERNEL_VERSION INIT_SCRIPT OUTPUT
set -euo pipefail

version=$1 init_script=$2 output=$3
modules=(9p 9pnet_virtio virtio_pci uhid hid-generic xhci_pci usbserial ftdi_sio)

busybox=$(command -v busybox) || {
    echo "busybox is not installed (scripts/install-deps.sh installs busybox-static)" >&2
    exit 1
}
# The initramfs has no libraries: only a static busybox runs there.
if ldd "$busybox" >/dev/null 2>&1; then
    echo "$busybox is not static (install busybox-static)" >&2
    exit 1
fi

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging"/{bin,dev,proc,sys,mnt,lib/modules}
cp "$busybox" "$staging/bin/busybox"
cp "$init_script" "$staging/init"
chmod 755 "$staging/init"

# Each module once, dependencies first; compressed ones are unpacked, as
# busybox's insmod may not read them.
declare -A seen=()
: >"$staging/lib/modules/order"
for module in "${modules[@]}"; do
    while read -r command path _; do
        [ "$command" = insmod ] || continue
        [ -z "${seen[$path]:-}" ] || continue
        seen[$path]=1
        name=$(basename "$path")
        case $name in
        *.ko.xz) xz -dc "$path" >"$staging/lib/modules/${name%.xz}" && name=${name%.xz} ;;
        *.ko.zst) zstd -qdc "$path" >"$staging/lib/modules/${name%.zst}" && name=${name%.zst} ;;
        *.ko.gz) gzip -dc "$path" >"$staging/lib/modules/${name%.gz}" && name=${name%.gz} ;;
        *) cp "$path" "$staging/lib/modules/$name" ;;
        esac
        echo "$name" >>"$staging/lib/modules/order"
    done < <(modprobe -S "$version" --show-depends "$module")
done

(cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$output.tmp"
mv "$output.tmp" "$output"
