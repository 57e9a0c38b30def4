#!/usr/bin/env bash
# The kernel test tier: boots the test machine (run_vm.sh) and runs
# kernel_tests.sh inside it against the build in BUILD_DIR (default
# build/default). Extra arguments name the tests to run.
#
#   tests/kernel/run.sh [BUILD_DIR] [TEST...]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$src/build/default}")
shift || true
results=$build/kernel-vm/results
rm -rf "$results"
mkdir -p "$results"
start=$(date +%s)
set +e
bash "$src/tests/kernel/run_vm.sh" "$build/kernel-vm" "$results" 280 \
  "bash $src/tests/kernel/kernel_tests.sh $build $src $results $*"
rc=$?
set -e
cat "$results/console.log" 2> /dev/null || true
echo "kernel tier: status $rc after $(( $(date +%s) - start )) s; logs in $results"
exit $rc
