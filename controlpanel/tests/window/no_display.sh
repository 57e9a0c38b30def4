#!/usr/bin/env bash
# Without a display the panel says so in words and exits 1 (Qt alone would
# abort), while --version still answers with the project's version.
#   no_display.sh KRVCONTROLPANEL VERSION
set -u
panel=$1
expected=$2
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$panel" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] || { echo "exit status $rc, expected 1"; exit 1; }
grep -q "krvControlPanel: no display" <<<"$out" || { echo "no message about the display"; exit 1; }
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$panel" --version 2>&1)
rc=$?
echo "$version"
[ "$rc" -eq 0 ] || { echo "--version exited $rc"; exit 1; }
[ "$version" = "krvControlPanel $expected" ] || { echo "--version does not say $expected"; exit 1; }
echo "ok"
