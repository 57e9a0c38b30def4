# Sourced by the command-line tests: the options a program's --help lists.
# Needs $bin, the folder of the programs.

# Options in the first column of a help text (CLI11: "  -o,--output TEXT",
# Qt: "  -h, --help"), one per line.
help_options() {
  grep -E '^ {2}-' | sed -E 's/^ +//; s/ {2,}.*//; s/[ ,]+/\n/g' | grep -E '^--?[A-Za-z][A-Za-z0-9-]*$'
}
# Subcommands listed in a CLI11 help text.
help_subcommands() {
  awk '/^Subcommands:/ { inside = 1; next } /^$/ { inside = 0 }
       inside && /^  [a-z]/ { print $1 }'
}
# collect_help PROGRAM [SUBCOMMAND...]: the options of `PROGRAM SUB... --help`
# and of every subcommand below it, one per line, each line prefixed with
# the subcommand path and a tab ("play\t--gain"; "" for the top level).
collect_help() {
  local program=$1
  shift
  local text sub option
  text=$(timeout 10 "$bin/$program" "$@" --help 2>&1) || { echo "no help: $program $*" >&2; return 1; }
  while IFS= read -r option; do
    printf '%s\t%s\n' "$*" "$option"
  done < <(help_options <<<"$text")
  for sub in $(help_subcommands <<<"$text"); do
    collect_help "$program" "$@" "$sub" || return 1
  done
}
