#!/usr/bin/env bash
# Without a display the panel says so in words and exits 1 (Qt alone would
# abort), while --version still answers.
#   no_display.sh KRVCONTROLPANEL
set -u
panel=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$panel" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] || { echo "exit status $rc, expected 1"; exit 1; }
grep -q "krvControlPanel: no display" <<<"$out" || { echo "no message about the display"; exit 1; }
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$panel" --version 2>&1)
rc=$?
echo "$version"
[ "$rc" -eq 0 ] || { echo "--version exited $rc"; exit 1; }
grep -q "1.3.1.1" <<<"$version" || { echo "--version does not name 1.3.1.1"; exit 1; }
echo "ok"
