#!/bin/busybox sh
# init of the kernel test machine. Loads the modules, mounts the host's root
# (9p, read-only) with /dev, /proc, /sys and fresh tmpfs folders bound in,
# mounts the writable results share at the same path as on the host, runs
# the script named on the kernel command line inside the chroot and powers
# off. The command's exit status goes to the results folder and the console.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules/order); do
  insmod "/modules/$m.ko" || echo "init: insmod $m failed"
done

cmd=
out=
for arg in $(cat /proc/cmdline); do
  case "$arg" in
    tremmox.run=*) cmd=${arg#tremmox.run=} ;;
    tremmox.out=*) out=${arg#tremmox.out=} ;;
  esac
done

r=/mnt
mount -t 9p -o trans=virtio,version=9p2000.L,ro host "$r" || { echo "init: no host share"; poweroff -f; }
mount --bind /dev "$r/dev"
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts "$r/dev/pts"
mount -t tmpfs tmpfs "$r/dev/shm"
mount --bind /proc "$r/proc"
mount --bind /sys "$r/sys"
for d in tmp run var/tmp root; do mount -t tmpfs -o mode=1777 tmpfs "$r/$d"; done
chmod 0700 "$r/root"
mount -t 9p -o trans=virtio,version=9p2000.L out "$r$out" || { echo "init: no results share"; poweroff -f; }

chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
  /bin/sh "$cmd" > "$r$out/console.log" 2>&1
rc=$?
echo "$rc" > "$r$out/rc"
sync
echo "tremmox-kernel: exit $rc"
poweroff -f
