#!/usr/bin/env bash
# Both links through the real kernel drivers: a QEMU guest running Debian's own
# kernel, with the host's root shared read-only so it runs the very build under
# test, and the bench in an X server inside it.
#
#   run_guest.sh SCENARIO BIN_DIR PLACES OUT_DIR
#
# SCENARIO  serial  QEMU's USB-serial adapter (ftdi_sio, /dev/ttyUSB0), its far
#                   end on the host joined to the virtual board by serialcable;
#                   pulled out and plugged in again through QMP
#           usb     the virtual USB bridge on the guest's /dev/uhid, reached
#                   through hidapi's hidraw backend; the udev rule checked with
#                   `udevadm test`
# BIN_DIR   holds ork7350-bench, ork7350-vboard and serialcable
# PLACES    the form1places program (where the controls are)
# OUT_DIR   receives the guest's console, its results and the board's log
#
# The guest is emulated (TCG): KVM guests hang right after the kernel loads on
# these machines. Exits 77 (skipped) when QEMU, the kernel or busybox is
# missing; scripts/install-deps.sh installs them.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 serial|usb BIN_DIR PLACES OUT_DIR" >&2
    exit 2
fi
scenario=$1 bin_dir=$(cd "$2" && pwd) places=$(realpath "$3") out_dir=$4
case $scenario in serial | usb) ;; *)
    echo "unknown scenario: $scenario" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
# The whole run, boot to power-off; the scenarios take well under it.
guest_limit=${ORK_GUEST_SECONDS:-200}

skip() {
    echo "skipped: $*"
    exit 77
}
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
command -v socat >/dev/null || skip "socat is not installed"
# The newest installed kernel whose modules are there too.
kernel_version=''
for image in $(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
    version=${image#/boot/vmlinuz-}
    if [ -r "$image" ] && [ -f "/lib/modules/$version/modules.dep" ]; then
        kernel_version=$version
        break
    fi
done
[ -n "$kernel_version" ] || skip "no readable /boot/vmlinuz-* with its modules (linux-image-amd64)"
for program in ork7350-bench ork7350-vboard serialcable; do
    [ -x "$bin_dir/$program" ] || {
        echo "$bin_dir/$program is missing" >&2
        exit 1
    }
done

mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
share="$out_dir/share"
rm -rf "$share" "$out_dir"/{console.log,qemu.stderr,initrd.gz,board.log,board.stderr,cable*.log}
mkdir -p "$share"
# Unix socket paths must be short; keep them out of a deep build folder.
sockets=$(mktemp -d /tmp/ork-guest.XXXXXX)
qemu_pid='' board_pid='' cable_pid=''
# stop_process, wait_until and start_board, as the end-to-end scripts have them.
. "$tree/tests/e2e/benchdriver.sh"

cleanup() {
    stop_process "$qemu_pid"
    stop_process "$cable_pid"
    stop_process "$board_pid"
    rm -rf "$sockets"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

bash "$here/make-initramfs.sh" "$kernel_version" "$here/init" "$out_dir/initrd.gz"

{
    printf 'ORK_GUEST_TREE=%q\n' "$tree"
    printf 'ORK_GUEST_SCRIPT=%q\n' "$here/guest_$scenario.sh"
    printf 'ORK_BIN_DIR=%q\n' "$bin_dir"
    printf 'ORK_PLACES=%q\n' "$places"
    # The fonts the window's layout is measured in, as on the host.
    [ -z "${FONTCONFIG_FILE:-}" ] || printf 'export FONTCONFIG_FILE=%q\n' "$FONTCONFIG_FILE"
} >"$share/guest.env"

qmp() {
    printf '{"execute":"qmp_capabilities"}\n%s\n' "$1" |
        timeout 10 socat -t 1 - "UNIX-CONNECT:$sockets/qmp.sock"
}

# --- Serial: the board on a pty, the cable from the adapter's socket to it.
line_rate=960 # 9600 bit/s, 8N1
start_cable() {
    local socket=$1 log=$2
    "$bin_dir/serialcable" "$socket" "$board_pty" "$line_rate" "$share/line.bin" >"$log" 2>&1 &
    cable_pid=$!
}
adapter_args=()
adapter_serial=ORK7350-A1
if [ "$scenario" = serial ]; then
    start_board "$share/board.log" "$out_dir/board.stderr" ||
        { echo "the virtual board did not print its pty" >&2; exit 1; }
    # One adapter with its own serial number, as a real one has: plugged in
    # again it is the same device, wherever QEMU puts it.
    adapter_args=(-chardev "socket,id=s0,path=$sockets/s0.sock,server=on,wait=off"
        -device "usb-serial,id=ser0,bus=xhci.0,chardev=s0,serial=$adapter_serial")
fi

started=$SECONDS
qemu-system-x86_64 -m 1024 -smp 2 -accel tcg,thread=multi -nographic -no-reboot -nic none \
    -kernel "/boot/vmlinuz-$kernel_version" -initrd "$out_dir/initrd.gz" \
    -append "console=ttyS0 panic=-1 quiet" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=passthrough,readonly=on,multidevs=remap \
    -virtfs "local,path=$share,mount_tag=out,security_model=passthrough,multidevs=remap" \
    -qmp "unix:$sockets/qmp.sock,server=on,wait=off" \
    -device qemu-xhci,id=xhci "${adapter_args[@]}" \
    </dev/null >"$out_dir/console.log" 2>"$out_dir/qemu.stderr" &
qemu_pid=$!
if [ "$scenario" = serial ]; then
    # QEMU attaches the adapter once something holds its chardev.
    start_cable "$sockets/s0.sock" "$out_dir/cable0.log"
fi

# The guest asks for the cable to be pulled or plugged by leaving a file in
# the shared folder, and waits for the answer file.
# Every plug is a fresh adapter device on a fresh chardev (QEMU does not
# bring one back on a chardev it has used), with the same serial number.
adapter=0
pull_adapter() {
    qmp '{"execute":"device_del","arguments":{"id":"ser'"$adapter"'"}}' >>"$out_dir/qmp-unplug.log"
    # The rest of the frame never reaches the board.
    stop_process "$cable_pid"
    cable_pid=''
}
plug_adapter() {
    adapter=$((adapter + 1))
    start_cable "$sockets/s$adapter.sock" "$out_dir/cable$adapter.log"
    qmp "{\"execute\":\"chardev-add\",\"arguments\":{\"id\":\"s$adapter\",\"backend\":{\"type\":\"socket\",\
\"data\":{\"addr\":{\"type\":\"unix\",\"data\":{\"path\":\"$sockets/s$adapter.sock\"}},\"server\":true,\
\"wait\":false}}}}" >>"$out_dir/qmp-plug.log"
    qmp '{"execute":"device_add","arguments":{"driver":"usb-serial","id":"ser'"$adapter"'","bus":"xhci.0","chardev":"s'"$adapter"'","serial":"'"$adapter_serial"'"}}' \
        >>"$out_dir/qmp-plug.log"
}
while kill -0 "$qemu_pid" 2>/dev/null; do
    if ((SECONDS - started > guest_limit)); then
        echo "FAIL: the guest did not finish within $guest_limit s" >&2
        stop_process "$qemu_pid"
        break
    fi
    for request in pull plug; do
        if [ -e "$share/request-$request" ]; then
            rm -f "$share/request-$request"
            "${request}_adapter"
            touch "$share/done-$request"
        fi
    done
    sleep 0.1
done
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=''
elapsed=$((SECONDS - started))

echo "--- the guest's console (last lines):"
grep -v '^\s*$' "$out_dir/console.log" | tail -n 5 || true
for log in "$out_dir"/cable*.log; do
    [ -f "$log" ] && echo "$(basename "$log" .log): $(tail -n1 "$log")"
done
[ -s "$share/guest.stderr" ] && { echo "--- the guest's stderr:"; cat "$share/guest.stderr"; }
[ -f "$share/guest.stdout" ] && cat "$share/guest.stdout"
code=$(cat "$share/exit-code" 2>/dev/null || echo none)
echo "guest ($scenario, kernel $kernel_version): exit $code after ${elapsed} s"
[ "$code" = 0 ]
