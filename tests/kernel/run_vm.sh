#!/usr/bin/env bash
# Boots Debian's kernel in QEMU with software emulation (TCG; KVM is not
# used: it hangs on the machines this runs on), the host's root shared
# read-only, and runs COMMAND inside it as root, in a chroot of the host's
# root. RESULTS (a host folder) is writable inside at the same path; the
# command's output lands in RESULTS/console.log and its status in RESULTS/rc.
# The initramfs is built on first use and kept per kernel version under
# CACHE. Exit status: the command's, or 125 when the machine did not run it.
#
#   run_vm.sh CACHE RESULTS TIMEOUT_S COMMAND
set -euo pipefail
cache=$1
results=$(realpath -m "$2")
timeout_s=$3
cmd=$4
here=$(cd "$(dirname "$0")" && pwd)

kernel=$(ls -v /boot/vmlinuz-* 2>/dev/null | tail -n1 || true)
if [ -z "$kernel" ] || ! command -v qemu-system-x86_64 >/dev/null; then
  echo "run_vm: needs qemu-system-x86 and linux-image-amd64 (scripts/setup.sh installs them)" >&2
  exit 125
fi
kver=${kernel#/boot/vmlinuz-}
if [ ! -r "$kernel" ]; then
  echo "run_vm: $kernel is not readable (Debian keeps it root-only: run as root)" >&2
  exit 125
fi
initrd=$cache/initramfs-$kver.cpio.gz
if [ ! -s "$initrd" ] || [ "$here/init.sh" -nt "$initrd" ] || [ "$here/make_initramfs.sh" -nt "$initrd" ]; then
  bash "$here/make_initramfs.sh" "$kver" "$initrd"
fi
if [[ "$results" == *' '* ]]; then
  echo "run_vm: the results folder may not contain spaces: $results" >&2
  exit 125
fi
mkdir -p "$results"
rm -f "$results/rc" "$results/console.log"
# The kernel command line splits at spaces: it names a script that holds the
# command.
printf '%s\n' "$cmd" > "$results/command"

set +e
timeout --foreground "$timeout_s" qemu-system-x86_64 \
  -accel tcg -cpu max -smp 2 -m 1536 -nographic -no-reboot -nic none \
  -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 tremmox.run=$results/command tremmox.out=$results" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  -virtfs local,path="$results",mount_tag=out,security_model=none \
  > "$results/serial.log" 2>&1
qemu_rc=$?
set -e
if [ ! -f "$results/rc" ]; then
  echo "run_vm: the machine did not finish (qemu status $qemu_rc); serial output:" >&2
  tail -n 30 "$results/serial.log" >&2
  exit 125
fi
exit "$(cat "$results/rc")"
