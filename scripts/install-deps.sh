#!/usr/bin/env bash
# Installs the Debian packages of the sets named (default: test, which holds
# them all):
#   run      what building and running the bench, ork7350ctl and the virtual
#            board needs (`make run`, `make`, `make install`)
#   package  run, and what `make deb` packs with
#   test     everything, and the whole test toolchain (`make check`, `make test`)
# Only missing packages are installed, so repeated runs cost a dpkg query.
#
#   install-deps.sh [--print] [run|package|test]…
# --print lists the set's packages and installs nothing.
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  # The window on Wayland, its icon drawn from SVG.
  qt6-wayland librsvg2-bin
  libicu-dev libhidapi-dev libxcb1-dev
  # The code table generator: OpenCC's Taiwan forms and Unihan's variant
  # data, bzip2-compressed.
  libopencc-dev libopencc-data unicode-data libbz2-dev
  # A font with Chinese for the window; the manual pages from --help.
  fonts-wqy-microhei help2man
  # The virtual board's speech.
  espeak-ng libespeak-ng-dev
)

package_packages=(dpkg-dev fakeroot file)

test_packages=(
  clang libclang-rt-dev clang-format
  # A headless compositor for the Wayland test, the software-centre record's check.
  weston appstream
  opencc python3
  libxcb-xtest0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The desktops' own fonts, for the window's caption checks.
  fonts-dejavu-core fonts-cantarell fonts-noto-core fonts-noto-cjk
  xvfb xauth xdotool xclip imagemagick
  # A window manager with a panel's worth of screen kept free, for the window's fit.
  openbox x11-utils
  # What a screen reader hears: a private AT-SPI bus and its Python client.
  at-spi2-core dbus-daemon python3-pyatspi
  lintian
  # dbus-launch: the bus a session without one would start, which the bench must not;
  # xprop publishes a screen reader's bus on the test's display.
  dbus-x11 x11-utils
  # The real screen reader in a test: Orca, speech-dispatcher (its dummy
  # module, no sound card) and a window manager for it (about 40 MB).
  orca speech-dispatcher openbox
  # A terminal program beside the bench in the benchmarks' figures.
  picocom
  # ork7350ctl's tests build a GB18030 locale with localedef (its charmaps).
  locales
  # ork7350ctl's --json lines checked against their schema, and the peer its
  # many-frames benchmark runs beside (a pyserial script).
  python3-jsonschema python3-serial
  # The guest tests: Debian's own kernel under QEMU, with the USB-serial and
  # uhid drivers, a static busybox for its initramfs, udevadm for the rule.
  qemu-system-x86 linux-image-amd64 busybox-static udev socat cpio kmod
)

print=false
sets=()
for arg in "$@"; do
  case $arg in
    --print) print=true ;;
    run | package | test) sets+=("$arg") ;;
    *)
      echo "usage: $0 [--print] [run|package|test]…" >&2
      exit 2
      ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(test)

packages=("${run_packages[@]}")
for set in "${sets[@]}"; do
  case $set in
    package) packages+=("${package_packages[@]}") ;;
    test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

if $print; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

install_command="apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: sudo is missing; as root (su -), run: $install_command" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing missing packages: ${missing[*]}"
"${sudo_cmd[@]}" sh -c "$install_command"
