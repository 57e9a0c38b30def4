#!/usr/bin/env bash
# Every program against each class of bad argument: unknown option, missing
# value, empty path, directory, FIFO, unreadable file, out-of-range number.
# Each row gives the exit status the program must end with (0 done, 1 the
# work failed, 2 bad arguments), a pattern its message must match (the
# message names the problem), and the command line. No row may take longer
# than 5 s: a program that waits on a FIFO or for a seat fails its row.
#
#   tests/cli/bad_arguments_test.sh BIN_DIR
set -uo pipefail
bin=$(realpath "$1")

work=$(mktemp -d /tmp/tremmox-bad-arguments.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkfifo "$work/fifo"
mkdir "$work/dir"
echo "not a library" >"$work/file"
echo "<effect/>" >"$work/unreadable.xml"
chmod 000 "$work/unreadable.xml"
mkdir "$work/unreadable-store"
printf 'Tremmox registry\n' >"$work/unreadable-store/HKEY_CLASSES_ROOT.reg"
chmod 000 "$work/unreadable-store/HKEY_CLASSES_ROOT.reg"
effect=$(realpath "$(dirname "$0")/../../examples/effects/heartbeat.xml")

# Nothing of the caller's session: no display, a store and a socket of our own.
unset DISPLAY WAYLAND_DISPLAY TREMMOX_HID_MODULE QT_QPA_PLATFORM
export TREMMOX_REGISTRY_DIR=$work/registry
export TREMMOX_SEATSIM_SOCKET=$work/no-simulator.sock

# Root reads any file: the unreadable rows run as nobody then.
as_other=()
if [ "$(id -u)" -eq 0 ]; then
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

passed=0
failed=0
# row STATUS PATTERN PROGRAM ARGS...
row() {
  local status=$1 pattern=$2 program=$3
  shift 3
  local run=("$bin/$program" "$@")
  if [ "$program" = "-nobody" ]; then
    program=$1
    shift
    run=("${as_other[@]}" "$bin/$program" "$@")
  fi
  local shown
  shown=$program
  [ $# -gt 0 ] && shown+=$(printf " '%s'" "$@")
  if [ ! -x "$bin/$program" ]; then
    echo "SKIP $shown: $program is not built"
    return
  fi
  local out code
  out=$(timeout -k 1 5 "${run[@]}" </dev/null 2>&1)
  code=$?
  if [ $code -eq 124 ] || [ $code -eq 137 ]; then
    echo "FAIL $shown: still running after 5 s"
    failed=$((failed + 1))
  elif [ $code -ne "$status" ] || ! grep -qiE -- "$pattern" <<<"$out"; then
    echo "FAIL $shown: status $code (want $status), message (want /$pattern/):"
    sed 's/^/    /' <<<"$out" | head -8
    failed=$((failed + 1))
  else
    echo "PASS $shown: $code, $(head -1 <<<"$out")"
    passed=$((passed + 1))
  fi
}

# --- tmxplay
row 2 "unknown option '--bogus'"        tmxplay --bogus
row 2 "unknown option '--bogus'"        tmxplay play "$effect" --bogus
row 2 "unknown command 'dance'"         tmxplay dance
row 2 "--gain"                          tmxplay play "$effect" --gain
row 2 "--gain.*101|101.*--gain|range"   tmxplay play "$effect" --gain 101
row 2 "--repeats|cycles"                tmxplay play "$effect" --repeats 99999999999999999999
row 2 "--width|range"                   tmxplay plot "$effect" -o "$work/x.svg" --width 99999999999
row 2 "empty"                           tmxplay check ''
row 2 "directory"                       tmxplay check "$work/dir"
row 2 "FIFO"                            tmxplay check "$work/fifo"
row 2 "FIFO"                            tmxplay play "$work/fifo"
row 2 "FIFO"                            tmxplay plot "$effect" -o "$work/fifo"
row 2 "directory"                       tmxplay plot "$effect" -o "$work/dir"
row 1 "missing.xml: No such file"       tmxplay check "$work/missing.xml"
row 1 "unreadable.xml: Permission denied" -nobody tmxplay check "$work/unreadable.xml"
row 1 "unreadable.xml: Permission denied" -nobody tmxplay play "$work/unreadable.xml"
row 1 "missing.xml: No such file"       tmxplay plot "$work/missing.xml" -o "$work/x.svg"
row 1 "no seat found.*share/doc/tremmox/README.md" tmxplay seats
row 1 "no seat found.*share/doc/tremmox/README.md" tmxplay silence

# --- tmreg
row 2 "unknown option '--bogus'"        tmreg --bogus
row 2 "unknown option '--bogus'"        tmreg query 'HKCR\x' --bogus
row 2 "unknown command 'dance'"         tmreg dance
row 2 "--root"                          tmreg query 'HKCR\x' --root
row 2 "KEY"                             tmreg query
row 2 "--root: the directory name is empty" tmreg --root '' query 'HKCR\x'
row 2 "--root: .*regular file, not a directory" tmreg --root "$work/file" query HKCR
row 2 "--root: .*FIFO"                  tmreg --root "$work/fifo" query HKCR
row 2 "directory"                       tmreg export 'HKCR\x' "$work/dir"
row 2 "FIFO"                            tmreg export 'HKCR\x' "$work/fifo"
row 2 "--time|time"                     tmreg touch 'HKCR\x' --time 99999999999999999999999
row 1 "Permission denied"               -nobody tmreg --root "$work/unreadable-store" query HKCR

# --- tmregsvr
row 2 "unknown option '--bogus'"        tmregsvr --bogus "$work/file"
row 2 "LIBRARY"                         tmregsvr
row 2 "--root"                          tmregsvr "$work/file" --root
row 2 "empty"                           tmregsvr ''
row 2 "directory"                       tmregsvr "$work/dir"
row 2 "FIFO"                            tmregsvr "$work/fifo"
row 2 "--root: .*not a directory"       tmregsvr --root "$work/file" "$work/file"
row 1 "missing.so: No such file"        tmregsvr "$work/missing.so"
row 1 "unreadable.xml: Permission denied" -nobody tmregsvr "$work/unreadable.xml"
row 1 "cannot load"                     tmregsvr "$work/file"

# --- tremmox-seatsim
row 2 "unknown option '--bogus'"        tremmox-seatsim --bogus
row 2 "unknown command 'dance'"         tremmox-seatsim ctl dance
row 2 "--socket"                        tremmox-seatsim --socket
row 2 "socket path is empty"            tremmox-seatsim --socket ''
row 2 "regular file, not a socket"      tremmox-seatsim --socket "$work/file"
row 2 "FIFO, not a socket"              tremmox-seatsim --socket "$work/fifo"
row 2 "directory, not a socket"         tremmox-seatsim --socket "$work/dir"
row 2 "FIFO"                            tremmox-seatsim --config "$work/fifo"
row 2 "directory"                       tremmox-seatsim --config "$work/dir"
row 2 "missing.conf: No such file"      tremmox-seatsim --config "$work/missing.conf"
row 2 "Permission denied"               -nobody tremmox-seatsim --config "$work/unreadable.xml"
row 2 "--timeout-ms"                    tremmox-seatsim ctl --timeout-ms 0 list
row 2 "vendor"                          tremmox-seatsim --no-view --seat vendor=0x123456
row 1 "no simulator answered"           tremmox-seatsim ctl wait --seconds 0.2
row 2 "socket path is empty"            tremmox-seatsim ctl --socket '' list
row 2 "FIFO, not a socket"              tremmox-seatsim ctl --socket "$work/fifo" list

# --- tmseat
row 2 "Unknown option 'bogus'"          tmseat --bogus
row 2 "unknown command 'dance'"         tmseat dance
row 2 "write needs FIELD=VALUE"         tmseat write
row 2 "ATT"                             tmseat write ATT=256
row 2 "NoSuchField"                     tmseat write NoSuchField=1
row 2 "out of range"                    tmseat write ATT=99999999999999999999
row 1 "no seat found.*share/doc/tremmox/README.md" tmseat list
row 1 "no seat found.*share/doc/tremmox/README.md" tmseat read

# --- krvControlPanel (no display here: the options are still read first)
row 2 "Unknown option 'bogus'"          krvControlPanel --bogus
row 2 "unexpected argument 'extra'"     krvControlPanel extra
row 1 "no display"                      krvControlPanel --debug

echo "bad arguments: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
