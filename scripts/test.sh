#!/usr/bin/env bash
# Sets everything up and runs every test: the optimised build, then the
# installation test on that build (install into a temporary prefix, build the
# host example against it, play on the simulator, run the README's guide,
# build the Debian package), then the kernel tier (the programs against
# Debian's kernel in a virtual machine, tests/kernel/), then the same tests
# under AddressSanitizer +
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then a bounded run of
# each fuzzer.
#
#   scripts/test.sh               all of it
#   scripts/test.sh default asan  only these presets (install, kernel and
#                                 fuzz are step names too)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(default install kernel asan tsan fuzz)
fi

jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "=== ${preset} ==="
  if [ "$preset" = fuzz ]; then
    bash scripts/fuzz.sh 60
    continue
  fi
  if [ "$preset" = kernel ]; then
    # The default build's programs against Debian's kernel in a virtual
    # machine (needs root: the kernel image is readable by root only, so a
    # user runs it through sudo).
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$jobs"
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
      as_root=(sudo)
    fi
    "${as_root[@]}" bash tests/kernel/run.sh build/default
    continue
  fi
  if [ "$preset" = install ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$jobs"
    bash tests/install/install_test.sh build/default
    continue
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # Under AddressSanitizer dlopen() of a bare library name does not see the
  # programs' RUNPATH, so name the build's library folder for everyone.
  # The ASan run includes the Qt programs; system libraries under Qt keep
  # some memory until exit, which scripts/lsan.supp names.
  LD_LIBRARY_PATH="$PWD/build/$preset/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    ctest --preset "$preset" -j "$jobs"
done
echo "=== all tests passed ==="
