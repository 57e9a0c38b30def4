#!/usr/bin/env bash
# Runs the README's game-developer guide as written, so that it cannot rot.
#
#   tests/install/guide_test.sh PREFIX README.md
#
# The guide is the README's section "## For game developers ...", up to the
# next "## " heading. Its fenced blocks are taken in order into one bash
# script:
#   ```sh            commands, run as they stand in one shell;
#   ```LANG FILE     a file the reader saves (game.cpp, CMakeLists.txt),
#                    written at that point under that name;
#   ```text          output shown to the reader, not run.
# Any other block is an error, so that no code in the guide goes untested.
#
# The guide installs under /usr/local with sudo; here it installs under
# PREFIX: "/usr/local" becomes PREFIX and a leading "sudo " is dropped. The
# simulator's socket and the registry store are set to a temporary folder,
# HOME too, and PATH, PKG_CONFIG_PATH and CMAKE_PREFIX_PATH lead to PREFIX as
# they lead to /usr/local by default. The script is run from the top of the
# source tree, where the guide starts.
#
# Then the output is checked: the game found the seat (status 0), and the
# frames the guide lists show all six zones driven to at least 200 and
# silenced at the end.
set -euo pipefail
prefix=$(realpath "$1")
readme=$(realpath "$2")
top=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d /tmp/tremmox-guide-test.XXXXXX)
guide_pid=
cleanup() {
  # The guide stops its simulator; a guide that failed before that leaves it
  # running, in the guide's own process group, which goes as a whole.
  if [ -n "$guide_pid" ]; then
    "$prefix/bin/tremmox-seatsim" ctl --socket "$work/seatsim.sock" quit >/dev/null 2>&1 || true
    kill -- "-$guide_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

awk -v prefix="$prefix" '
  /^## / { inside = ($0 ~ /^## For game developers/); next }
  !inside { next }
  fence == "" && /^```/ {
    n = split(substr($0, 4), info, " ")
    lang = info[1]; file = (n > 1 ? info[2] : "")
    if (lang == "sh" && file == "") { fence = "sh"; print "# --- block " ++blocks; next }
    if (lang == "text" && file == "") { fence = "text"; next }
    if (file != "") {
      fence = "file"
      print "# --- block " ++blocks ": " file
      print "cat > " file " <<'"'"'TREMMOX_GUIDE_EOF'"'"'"
      next
    }
    print "guide block without a file name or a known kind: " $0 > "/dev/stderr"
    bad = 1
    next
  }
  fence != "" && /^```$/ {
    if (fence == "file") print "TREMMOX_GUIDE_EOF"
    fence = ""
    next
  }
  fence == "sh" {
    line = $0
    sub(/^sudo /, "", line)
    gsub(/\/usr\/local/, prefix, line)
    print line
    next
  }
  fence == "file" { print; next }
  END {
    if (blocks == 0) { print "no guide found" > "/dev/stderr"; bad = 1 }
    exit bad
  }
' "$readme" >"$work/guide.sh"

echo "== the guide as run"
cat "$work/guide.sh"
echo "== its output"

mkdir -p "$work/home"
cd "$top"
# In a session (and process group) of its own, so that whatever the guide
# starts can be stopped with it.
env HOME="$work/home" \
    PATH="$prefix/bin:$PATH" \
    PKG_CONFIG_PATH="$prefix/lib/$(gcc -print-multiarch)/pkgconfig" \
    CMAKE_PREFIX_PATH="$prefix" \
    TREMMOX_REGISTRY_DIR="$work/registry" \
    TREMMOX_SEATSIM_SOCKET="$work/seatsim.sock" \
    setsid bash -euo pipefail "$work/guide.sh" >"$work/output.txt" 2>&1 </dev/null &
guide_pid=$!
guide_status=0
wait "$guide_pid" || guide_status=$?
cat "$work/output.txt"
if [ "$guide_status" -ne 0 ]; then
  echo "the guide failed with status $guide_status"
  exit 1
fi

echo "== checks"
grep -q "tmOpen: status 0" "$work/output.txt" || { echo "the game did not find the seat"; exit 1; }
awk '$3 == "len" && $5 == "zones" {
       frames++
       all = 1
       for (i = 6; i <= 11; i++) if ($i < 200) all = 0
       if (all) loud++
       last = $6 + $7 + $8 + $9 + $10 + $11
     }
     END {
       printf "%d frames listed, %d with every zone at 200 or more, last frame sum %d\n",
              frames, loud, last
       exit !(frames > 0 && loud > 0 && last == 0)
     }' "$work/output.txt"
