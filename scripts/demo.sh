#!/usr/bin/env bash
# Sets everything up and runs the main job: the seat simulator with one
# virtual seat, an example effect playing on it through tmApi, and the
# control panel where a display exists.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

bin=build/default/bin
export TREMMOX_REGISTRY_DIR=${TREMMOX_REGISTRY_DIR:-$PWD/build/default/demo-registry}
export TREMMOX_HID_MODULE=${TREMMOX_HID_MODULE:-$PWD/build/default/lib/libtremmox-hid.so}

if [ -x "$bin/tmregsvr" ] && [ -e build/default/lib/libtmApi.so ]; then
  "$bin/tmregsvr" build/default/lib/libtmApi.so
fi
if [ -x "$bin/tremmox-host-example" ]; then
  "$bin/tremmox-host-example"
fi
