#!/usr/bin/env bash
# Builds the initramfs of the kernel test machine: busybox (static) and the
# few modules of the running Debian kernel package that the machine needs
# (HID with uhid, and virtio 9p for the shared root), loaded in that order by
# init.sh.
#
#   make_initramfs.sh KERNEL_VERSION OUTPUT.cpio.gz
set -euo pipefail
kver=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
moddir=/lib/modules/$kver/kernel
busybox=$(command -v busybox || true)
if [ -z "$busybox" ] || [[ "$(ldd "$busybox" 2>&1 || true)" != *"not a dynamic"* ]]; then
  echo "make_initramfs: a static busybox is needed (apt-get install busybox-static)" >&2
  exit 1
fi

modules=(
  drivers/hid/hid drivers/hid/uhid drivers/hid/hid-generic
  drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_modern_dev
  drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci
  net/9p/9pnet net/9p/9pnet_virtio fs/netfs/netfs fs/fscache/fscache fs/9p/9p
)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,dev,proc,sys,mnt,modules}
cp "$busybox" "$stage/bin/busybox"
: > "$stage/modules/order"
for m in "${modules[@]}"; do
  f=$(ls "$moddir/$m.ko"* 2>/dev/null | head -n1 || true)
  if [ -z "$f" ]; then
    echo "make_initramfs: module $m not found under $moddir" >&2
    exit 1
  fi
  case "$f" in
    *.ko.xz) xz -dc "$f" > "$stage/modules/$(basename "$m").ko" ;;
    *.ko.zst) zstd -qdc "$f" > "$stage/modules/$(basename "$m").ko" ;;
    *) cp "$f" "$stage/modules/$(basename "$m").ko" ;;
  esac
  echo "$(basename "$m")" >> "$stage/modules/order"
done
install -m 0755 "$here/init.sh" "$stage/init"
mkdir -p "$(dirname "$out")"
(cd "$stage" && find . | cpio -o -H newc --quiet | gzip -1) > "$out.tmp"
mv "$out.tmp" "$out"
