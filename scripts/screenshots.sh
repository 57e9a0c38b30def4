#!/usr/bin/env bash
# Takes the control panel's screenshots under a private Xvfb, on a simulated
# seat, and writes them to docs/screenshots/ (or the folder given):
# the main window disconnected, connected, with the keyboard's focus mark on
# Apply and on a slider, after Apply ("Stored in the seat."), after a read
# error (with Retry) and recovered from it, in alternative mode and in
# debug mode, the motor
# test window with a motor running, both promo windows, and the English one
# saying that no browser could be started.
#
#   scripts/screenshots.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. scripts/lib/private_xvfb.sh
out=${1:-$top/docs/screenshots}

bash scripts/setup.sh
cmake --preset default >/dev/null
# Through the build lock that every worktree on this machine shares.
flock /tmp/tremmox-build.lock \
  cmake --build --preset default -j "$(nproc)" --target panel_screenshots krvControlPanel

work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
start_private_xvfb "$work" 1280x800x24 || exit 1

mkdir -p "$out"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work \
  "$top/build/default/bin/panel_screenshots" "$out"
