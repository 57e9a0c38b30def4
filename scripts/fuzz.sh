#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60) on a copy of its corpus under build/fuzz, so that
# the committed corpus changes only when someone chooses to merge into it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

shopt -s nullglob
targets=(build/fuzz/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets built"
  exit 0
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=build/fuzz/work/${name}
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  short=${name#fuzz_}
  options=(-max_total_time="$seconds" -print_final_stats=1)
  [ -f "fuzz/${short}/${short}.dict" ] && options+=(-dict="fuzz/${short}/${short}.dict")
  echo "fuzz: ${name} for ${seconds}s"
  "$target" "${options[@]}" "$work" > "build/fuzz/work/${name}.log" 2>&1 || {
    tail -n 40 "build/fuzz/work/${name}.log"
    echo "fuzz: ${name} found a failure"
    exit 1
  }
  tail -n 12 "build/fuzz/work/${name}.log"
done
