#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and
# run. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtinyxml-dev libcli11-dev
  libudev-dev libusb-1.0-0-dev
  qt6-base-dev qt6-svg-dev libgl-dev
  xvfb xauth ccache
  dpkg-dev
  x11-utils fonts-dejavu-core
  # Packaging: manual pages (scdoc), the packages' checks (lintian), the
  # panel's AppStream metadata (appstreamcli), the completions' test
  # (bash-completion).
  scdoc lintian appstream bash-completion
)
# The kernel test tier: a virtual machine with Debian's kernel, busybox in
# its initramfs.
packages+=(qemu-system-x86 linux-image-amd64 busybox-static)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
