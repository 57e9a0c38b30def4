#!/usr/bin/env bash
# Prints the ```sh blocks of one README section, so that the installation
# test runs them as a reader would.
#
#   tests/install/readme_blocks.sh README.md 'HEADING' [PATTERN]
#
# The section is the one whose "## " heading starts with HEADING, up to the
# next "## " heading; with PATTERN only the blocks that contain a line
# matching it (an extended regular expression) are printed. Blocks are
# separated by a line "# --- block N". Exits 1 when no block was found.
set -euo pipefail
awk -v heading="## $2" -v pattern="${3:-}" '
  /^## / { inside = (index($0, heading) == 1); next }
  !inside { next }
  !in_block && /^```sh$/ { in_block = 1; text = ""; keep = (pattern == ""); next }
  in_block && /^```$/ {
    in_block = 0
    if (keep) { print "# --- block " ++blocks; printf "%s", text }
    next
  }
  in_block { text = text $0 "\n"; if (pattern != "" && $0 ~ pattern) keep = 1 }
  END { exit blocks == 0 }
' "$1"
