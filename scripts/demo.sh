#!/usr/bin/env bash
# Sets everything up and runs the main job: the seat simulator with one
# virtual seat, the library registered, and an example effect played on the
# seat through tmApi, with its progress and live zone amplitudes. Where a
# display exists the simulator also shows its seat window, and the control
# panel opens beside it on the same seat until its window is closed.
#
#   scripts/demo.sh [EFFECT.xml]      (default: examples/effects/explosion.xml)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

build=$top/build/default
bin=$build/bin
demo=$build/demo
mkdir -p "$demo"

# Everything the demo writes stays under build/default/demo.
export TREMMOX_REGISTRY_DIR=$demo/registry
export TREMMOX_SEATSIM_SOCKET=$demo/seatsim.sock
export TREMMOX_HID_MODULE=$build/lib/libtremmox-hid.so

effect=${1:-$top/examples/effects/explosion.xml}

sim_args=(--no-view --quiet)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  sim_args+=(--gui)
fi
"$bin/tremmox-seatsim" "${sim_args[@]}" &
sim_pid=$!
trap '"$bin/tremmox-seatsim" ctl quit >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
"$bin/tremmox-seatsim" ctl wait --seconds 10

echo "== the seat"
"$bin/tremmox-seatsim" ctl list

echo "== registering $build/lib/libtmApi.so"
"$bin/tmregsvr" "$build/lib/libtmApi.so"

echo "== playing $(basename "$effect") twice"
"$bin/tmxplay" play "$effect" --repeats 2

echo "== the first frames the seat received (deciphered zone amplitudes)"
"$bin/tremmox-seatsim" ctl frames seat0 --max 10

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== the control panel on the seat (close its window to end the demo)"
  "$bin/krvControlPanel"
fi
