#!/usr/bin/env bash
# krvControlPanel under a real X server: it starts, maps its window with the
# versioned caption, and ends cleanly (exit status 0) when asked to with
# SIGTERM. No seat is attached: the HID services module is pointed at a
# simulator socket that does not exist.
#
#   xvfb_smoke.sh PROGRAM HID_MODULE
set -u
. "$(dirname "$0")/../../../scripts/lib/private_xvfb.sh"
program=$1
module=$2
command -v Xvfb >/dev/null || { echo "Xvfb not installed"; exit 77; }
command -v xwininfo >/dev/null || { echo "xwininfo not installed"; exit 77; }

work=$(mktemp -d)
xvfb_pid=
panel_pid=
cleanup() {
  [ -n "$panel_pid" ] && kill -KILL "$panel_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_private_xvfb "$work" 1280x1024x24 || exit 1

export QT_QPA_PLATFORM=xcb
export TREMMOX_REGISTRY_DIR=$work/registry
export TREMMOX_SEATSIM_SOCKET=$work/no-simulator.sock
export TREMMOX_HID_MODULE=$module
export XDG_RUNTIME_DIR=$work

"$program" >"$work/panel.log" 2>&1 &
panel_pid=$!

caption='Cushara control panel. Ver: 1.3.1.1'
shown=no
for _ in $(seq 200); do
  if xwininfo -root -tree 2>/dev/null | grep -qF "\"$caption\""; then
    shown=yes
    break
  fi
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.05
done
if [ "$shown" != yes ]; then
  echo "the window \"$caption\" did not appear"
  cat "$work/panel.log"
  exit 1
fi
geometry=$(xwininfo -name "$caption" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
echo "window shown: $geometry"
if [ "$geometry" != "436x360" ]; then
  echo "expected 436x360"
  exit 1
fi

kill -TERM "$panel_pid"
for _ in $(seq 100); do
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$panel_pid" 2>/dev/null; then
  echo "the panel did not end within 5 s of SIGTERM"
  exit 1
fi
wait "$panel_pid"
status=$?
panel_pid=
echo "exit status $status"
[ "$status" -eq 0 ] || { cat "$work/panel.log"; exit 1; }
echo "1 passed, 0 failed"
