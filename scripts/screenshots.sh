#!/usr/bin/env bash
# Takes the control panel's screenshots under a private Xvfb, on a simulated
# seat, and writes them to docs/screenshots/ (or the folder given):
# the main window disconnected, connected, in alternative mode and in debug
# mode, the motor test window with a motor running, and both promo windows.
#
#   scripts/screenshots.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=${1:-$top/docs/screenshots}

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target panel_screenshots krvControlPanel

work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

mkdir -p "$out"
DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work \
  "$top/build/default/bin/panel_screenshots" "$out"
