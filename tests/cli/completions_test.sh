#!/usr/bin/env bash
# Each bash completion offers the long options its program's --help lists,
# at the level where --help lists them (top level, subcommand, ctl's
# commands), and tmseat's completes the field names of write.
#
#   tests/cli/completions_test.sh BIN_DIR COMPLETIONS_DIR PROGRAM...
#
# Needs bash-completion (its _init_completion).
set -uo pipefail
bin=$(realpath "$1")
completions=$2
shift 2
source "$(dirname "$0")/help_options.sh"
source /usr/share/bash-completion/bash_completion || { echo "FAIL no bash-completion"; exit 1; }

# complete_words PROGRAM WORD...: what the completion offers for the last
# word, one per line.
complete_words() {
  local program=$1 function
  function=$(complete -p "$program" | sed -nE 's/.*-F ([^ ]+) .*/\1/p')
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

failed=0
for program in "$@"; do
  source "$completions/$program" || { echo "FAIL $program: no completion"; failed=1; continue; }
  help=$(collect_help "$program") || { echo "FAIL $program: --help failed"; failed=1; continue; }
  bad=0
  # Each level's long options, from --help and from the completion.
  while IFS= read -r level; do
    read -ra words <<<"$level"
    want=$(awk -F'\t' -v l="$level" '$1 == l && $2 ~ /^--/ { print $2 }' <<<"$help" | sort -u)
    got=$(complete_words "$program" "$program" "${words[@]}" "--" | grep '^--' | sort -u)
    if [ "$want" != "$got" ]; then
      echo "FAIL $program ${level:-(top level)}: --help: $(echo $want); completion: $(echo $got)"
      bad=1
    fi
  done < <(cut -f1 <<<"$help" | sort -u)
  [ $bad -eq 0 ] && echo "PASS $program: $(cut -f1 <<<"$help" | sort -u | wc -l) levels"
  [ $bad -eq 0 ] || failed=1
done

# tmseat write completes field names, each with "=" to follow.
if [[ " $* " == *" tmseat "* ]]; then
  got=$(complete_words tmseat tmseat write AT | tr '\n' ' ')
  if [ "$got" = "ATT= ATT_FFB= " ]; then
    echo "PASS tmseat write AT: $got"
  else
    echo "FAIL tmseat write AT: '$got' (want 'ATT= ATT_FFB= ')"
    failed=1
  fi
fi
exit $failed
