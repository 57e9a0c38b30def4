#!/usr/bin/env bash
# Each manual page lists exactly the options its program's --help lists.
#
#   tests/cli/man_pages_test.sh BIN_DIR MAN_DIR PROGRAM...
#
# The help side is the union of `PROGRAM --help` and, for every subcommand
# the help lists (and their subcommands), `PROGRAM SUB... --help`. The page
# side is every option named in a term of the page's OPTIONS section
# (MAN_DIR/PROGRAM.1, as scdoc wrote it). Prints the differences and exits 1
# when a page and its program disagree.
set -uo pipefail
bin=$1
man=$2
shift 2

source "$(dirname "$0")/help_options.sh"

page_options() {
  awk '/^\.SH / { inside = ($2 == "OPTIONS"); next }
       inside && /^\.RS/ { print previous }
       { previous = $0 }' "$1" | grep -oE '\\fB--?[A-Za-z][A-Za-z0-9-]*\\fR' | sed -E 's/\\f[BR]//g'
}

failed=0
for program in "$@"; do
  page=$man/$program.1
  if [ ! -f "$page" ]; then
    echo "FAIL $program: no manual page $page"
    failed=1
    continue
  fi
  help=$(collect_help "$program" | cut -f2 | sort -u) ||
    { echo "FAIL $program: --help failed"; failed=1; continue; }
  documented=$(page_options "$page" | sort -u)
  only_help=$(comm -23 <(echo "$help") <(echo "$documented"))
  only_page=$(comm -13 <(echo "$help") <(echo "$documented"))
  if [ -z "$help" ] || [ -n "$only_help" ] || [ -n "$only_page" ]; then
    echo "FAIL $program"
    [ -n "$only_help" ] && echo "  in --help, not on the page: $(echo $only_help)"
    [ -n "$only_page" ] && echo "  on the page, not in --help: $(echo $only_page)"
    failed=1
  else
    echo "PASS $program: $(echo $help)"
  fi
done
exit $failed
