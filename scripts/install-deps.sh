#!/usr/bin/env bash
# Installs the Debian packages the bench needs to build, run and test.
# Only missing packages are installed, so repeated runs cost a dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev
  qt6-base-dev qt6-serialport-dev libgl-dev
  libicu-dev libhidapi-dev
  libopencc-dev libopencc-data opencc python3
  libxcb1-dev libxcb-xtest0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  xvfb xauth xdotool xclip imagemagick
  espeak-ng libespeak-ng-dev
  dpkg-dev fakeroot file lintian help2man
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
