#!/usr/bin/env bash
# Installs the Debian packages the bench needs to build, run and test.
# Only missing packages are installed, so repeated runs cost a dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev clang-format
  qt6-base-dev qt6-serialport-dev libgl-dev
  # The window on Wayland (and a headless compositor to test it), its icon drawn
  # from SVG, its software-centre record checked.
  qt6-wayland librsvg2-bin appstream weston
  libicu-dev libhidapi-dev
  libopencc-dev libopencc-data opencc python3
  # The code table generator: Unihan's variant data, bzip2-compressed.
  unicode-data libbz2-dev
  libxcb1-dev libxcb-xtest0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  # The desktops' own fonts, for the window's caption checks.
  fonts-dejavu-core fonts-cantarell fonts-noto-core fonts-noto-cjk
  xvfb xauth xdotool xclip imagemagick
  # What a screen reader hears: a private AT-SPI bus and its Python client.
  at-spi2-core dbus-daemon python3-pyatspi
  espeak-ng libespeak-ng-dev
  # A terminal program beside the bench in the benchmarks' figures.
  picocom
  dpkg-dev fakeroot file lintian help2man
  # ork7350ctl's tests build a GB18030 locale with localedef (its charmaps).
  locales
  # The guest tests: Debian's own kernel under QEMU, with the USB-serial and
  # uhid drivers, a static busybox for its initramfs, udevadm for the rule.
  qemu-system-x86 linux-image-amd64 busybox-static udev socat cpio kmod
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
