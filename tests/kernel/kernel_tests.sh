#!/usr/bin/env bash
# The kernel tier's tests. Runs inside the test machine (run.sh boots it) as
# root, in a chroot of the host's root: real hid, uhid and hidraw, udevd with
# the project's udev rule, the seat presented by `tremmox-seatsim --uhid`, and
# no simulator socket for the programs unless a test starts a virtual seat to
# compare with.
#
#   kernel_tests.sh BUILD_DIR SOURCE_DIR RESULTS_DIR [TEST...]
# Each test prints PASS or FAIL lines (also into RESULTS_DIR/results); the
# benchmark writes RESULTS_DIR/bench. Exit status 1 when a test failed.
set -u
B=$1
S=$2
OUT=$3
shift 3
tests=("$@")
[ ${#tests[@]} -eq 0 ] && tests=(noudevd frames tmseat panel hotplug access stall bench)

export PATH="$B/bin:$PATH"
export TREMMOX_REGISTRY_DIR=/tmp/registry
export XDG_RUNTIME_DIR=/run/user/0
export QT_QPA_PLATFORM=offscreen
# The programs see no simulator: only the kernel's seat.
export TREMMOX_SEATSIM_SOCKET=/run/no-simulator.sock
# udevadm refuses to act in a chroot unless told to.
export SYSTEMD_IGNORE_CHROOT=1
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
KSOCK=/run/kernel-seat.sock
VSOCK=/run/virtual-seat.sock
: > "$OUT/results"
failures=0

pass() { echo "PASS $1${2:+: $2}" | tee -a "$OUT/results"; }
fail() { echo "FAIL $1: $2" | tee -a "$OUT/results"; failures=$((failures + 1)); }
now_ms() { date +%s%3N; }
kctl() { tremmox-seatsim ctl --socket "$KSOCK" "$@"; }
vctl() { tremmox-seatsim ctl --socket "$VSOCK" "$@"; }

# Waits up to $1 ms for the command after it to succeed.
wait_until() {
  local limit=$(( $(now_ms) + $1 ))
  shift
  until "$@"; do
    [ "$(now_ms)" -ge "$limit" ] && return 1
    sleep 0.05
  done
}

# The hidraw node of the HID device with these identifiers (hex, 8 digits).
node_of() {
  local h
  for h in /sys/class/hidraw/hidraw*; do
    [ -e "$h" ] || continue
    if grep -qi "^HID_ID=0003:$1:$2\$" "$h/device/uevent" 2>/dev/null; then
      echo "/dev/$(basename "$h")"
      return 0
    fi
  done
  return 1
}
seat_node() { node_of 0000231D 00002002; }
seat_present() { seat_node > /dev/null && udevadm settle -t 10; }
seat_absent() { ! seat_node > /dev/null; }

# Zone amplitudes of the frames a simulator recorded from sequence $2 on,
# one line per frame, without the silent frames before the first and after
# the last sound; with $3 = t, the arrival time (ms from the first sound)
# instead.
frames_of() {
  "$1" frames seat0 --from "$2" --max 100000 | awk -v want="${3:-z}" '
    $5 == "zones" {
      z = $6 " " $7 " " $8 " " $9 " " $10 " " $11
      n++; zs[n] = z; ts[n] = $2
      if (z != "0 0 0 0 0 0") { if (!first) first = n; last = n }
    }
    END {
      for (i = first; first && i <= last; i++)
        print (want == "t" ? sprintf("%.1f", (ts[i] - ts[first]) * 1000) " " zs[i] : zs[i])
    }'
}
# The sequence number the seat's next frame will get.
next_frame() { "$1" state seat0 | awk '$1 == "frames" { print $2 + 1 }'; }

start_udev() {
  mkdir -p /run/udev/rules.d
  cp "$B/packaging/udev/70-tremmox.rules" /run/udev/rules.d/
  # Started before any seat exists: no trigger needed (a trigger of every
  # device would load drivers for all of the machine's hardware).
  /lib/systemd/systemd-udevd --daemon 2> "$OUT/udevd.log"
}

start_kernel_seat() {
  tremmox-seatsim --uhid --socket "$KSOCK" --no-view \
    --seat name=seat0,restart-delay-ms=300,eeprom=/tmp/seat0.eeprom > "$OUT/seatsim-kernel.log" 2>&1 &
  kctl wait --seconds 20 > /dev/null && wait_until 10000 seat_present
}

# --- tmApi frames: the same effect on the kernel's seat and on a virtual seat
test_frames() {
  local effect="$S/examples/effects/heartbeat.xml" from
  from=$(next_frame kctl)
  tmxplay play "$effect" > "$OUT/frames-kernel.txt" 2>&1 || { fail frames "tmxplay play on the kernel seat failed"; return; }
  frames_of kctl "$from" > "$OUT/zones-kernel"
  frames_of kctl "$from" t > "$OUT/times-kernel"

  kctl unplug seat0 > /dev/null && wait_until 5000 seat_absent
  tremmox-seatsim --socket "$VSOCK" --no-view > "$OUT/seatsim-virtual.log" 2>&1 &
  local vpid=$!
  vctl wait --seconds 20 > /dev/null
  TREMMOX_SEATSIM_SOCKET=$VSOCK tmxplay play "$effect" > "$OUT/frames-virtual.txt" 2>&1
  frames_of vctl 0 > "$OUT/zones-virtual"
  frames_of vctl 0 t > "$OUT/times-virtual"
  vctl quit > /dev/null; wait "$vpid"
  kctl plug seat0 > /dev/null && wait_until 10000 seat_present

  # The engine samples the effect when its tick runs; under software
  # emulation a tick is sometimes late and the next comes at once, and the
  # silent frames between beats vary in number, so frames are matched by
  # time, not by index: each frame of the kernel's seat, at t ms from its
  # first sound, must lie zone by zone within the virtual seat's frames from
  # t - 2 ticks to t + 2 ticks (give or take 16 for the curve between two
  # samples; a seat holds its last frame, so the one before that span counts
  # too). The playing tool may end either run a frame or two early: frames
  # within two ticks of the virtual seat's last sound are not compared. The
  # cadence must be the virtual seat's within a millisecond.
  local n nv
  n=$(wc -l < "$OUT/zones-kernel")
  nv=$(wc -l < "$OUT/zones-virtual")
  if [ "$n" -lt 10 ] || [ "$nv" -lt 10 ]; then
    fail frames "$n frames with sound on the kernel seat, $nv on the virtual seat"
    return
  fi
  cadence() {
    awk 'NR > 1 { print $1 - p } { p = $1 }' "$1" | sort -n | awk '{ d[NR] = $1 } END { print d[int((NR + 1) / 2)] }'
  }
  local tick ktick off
  tick=$(cadence "$OUT/times-virtual")
  ktick=$(cadence "$OUT/times-kernel")
  off=$(awk -v tick="$tick" 'NR == FNR { vt[FNR] = $1; vz[FNR] = $0; nv = FNR; next }
    $1 <= vt[nv] - 2 * tick {
      split($0, k, " ")
      for (z = 2; z <= 7; z++) {
        lo = 256; hi = -1
        for (j = 1; j <= nv; j++) {
          # A seat holds its last frame: the one before the window counts too.
          if (vt[j] > $1 + 2 * tick || (j < nv && vt[j + 1] < $1 - 2 * tick)) continue
          split(vz[j], w, " ")
          if (w[z] < lo) lo = w[z]
          if (w[z] > hi) hi = w[z]
        }
        if (k[z] < lo - 16 || k[z] > hi + 16) {
          print "frame at " $1 " ms, zone " z - 1 ": " k[z] " outside " lo ".." hi; exit
        }
      }
    }' "$OUT/times-virtual" "$OUT/times-kernel")
  if [ -n "$off" ]; then
    fail frames "the kernel seat's $off"
  elif ! awk -v a="$tick" -v b="$ktick" 'BEGIN { d = a - b; exit !(d <= 1 && d >= -1) }'; then
    fail frames "frames every $ktick ms on the kernel seat, every $tick ms on the virtual seat"
  else
    pass frames "$n frames on the kernel seat, $nv on the virtual seat, each within the virtual seat's curve two ticks either side; a frame every $ktick ms (virtual $tick ms)"
  fi
}

# --- tmseat on the kernel's seat
test_tmseat() {
  local node out
  node=$(seat_node)
  out=$(tmseat list 2>&1)
  if ! grep -q "^$node	231D:2002	version 00.00	seat\$" <<< "$out"; then
    fail tmseat-list "the seat's node $node is not listed as the seat: $out"
  else
    pass tmseat-list "$node"
  fi
  if ! tmseat read > "$OUT/tmseat-read.txt" 2>&1 || ! grep -q '^Threshold=' "$OUT/tmseat-read.txt"; then
    fail tmseat-read "$(head -n 3 "$OUT/tmseat-read.txt")"
    return
  fi
  pass tmseat-read
  local before
  before=$(sed -n 's/^Threshold=//p' "$OUT/tmseat-read.txt")
  local want=$(( before == 40 ? 41 : 40 ))
  if tmseat write Threshold=$want > "$OUT/tmseat-write.txt" 2>&1 &&
     [ "$(tmseat read 2>&1 | sed -n 's/^Threshold=//p')" = "$want" ]; then
    pass tmseat-write "Threshold $before -> $want, read back"
  else
    fail tmseat-write "Threshold not stored: $(cat "$OUT/tmseat-write.txt")"
  fi
  if tmseat test > "$OUT/tmseat-test.txt" 2>&1 && kctl state seat0 | grep -q 'tested 1 '; then
    pass tmseat-test
  else
    fail tmseat-test "$(cat "$OUT/tmseat-test.txt"; kctl state seat0 | grep frames)"
  fi
  # Restart and defaults: the seat leaves and comes back as a new device.
  local cmd t0 took
  for cmd in restart defaults; do
    kctl state seat0 > /dev/null
    t0=$(now_ms)
    if ! tmseat "$cmd" > "$OUT/tmseat-$cmd.txt" 2>&1; then
      fail "tmseat-$cmd" "$(cat "$OUT/tmseat-$cmd.txt")"
      wait_until 10000 seat_present
      continue
    fi
    if ! wait_until 10000 seat_present || ! tmseat read > "$OUT/tmseat-after-$cmd.txt" 2>&1; then
      fail "tmseat-$cmd" "the seat did not come back readable"
      continue
    fi
    took=$(( $(now_ms) - t0 ))
    if ! grep -q "seat0: left, was" "$OUT/seatsim-kernel.log"; then
      fail "tmseat-$cmd" "the seat never left"
    elif [ "$cmd" = defaults ] && [ "$(sed -n 's/^Threshold=//p' "$OUT/tmseat-after-$cmd.txt")" != 16 ]; then
      fail tmseat-defaults "Threshold is not the factory 16 after defaults"
    else
      pass "tmseat-$cmd" "back and read again after $took ms"
    fi
  done
}

# --- the panel's core follows restart, unplug and plug through udev events
# A restart that is over quickly may reach the panel as one change: it then
# links to the new node without reporting the old one gone. Following it
# means a new link after the restart; an unplug must unlink, a plug relink.
test_panel() {
  tremmox-kernel-panel 40 > "$OUT/panel.txt" 2>&1 &
  local pid=$!
  links() { grep -c "connected $1" "$OUT/panel.txt"; }
  has() { [ "$(links "$1")" -ge "$2" ]; }
  local ok=1 step up down
  wait_until 15000 has 1 1 || { ok=0; step="no first link"; }
  if [ $ok = 1 ]; then
    up=$(links 1)
    kctl restart seat0 > /dev/null
    wait_until 15000 has 1 $((up + 1)) || { ok=0; step="restart not followed"; }
  fi
  if [ $ok = 1 ]; then
    wait_until 10000 seat_present
    down=$(links 0)
    up=$(links 1)
    kctl unplug seat0 > /dev/null
    wait_until 15000 has 0 $((down + 1)) || { ok=0; step="unplug not followed"; }
    kctl plug seat0 > /dev/null
    wait_until 15000 has 1 $((up + 1)) || { [ $ok = 1 ] && ok=0 && step="plug not followed"; }
  fi
  kill "$pid" 2> /dev/null; wait "$pid" 2> /dev/null
  wait_until 10000 seat_present
  if [ $ok = 1 ]; then
    pass panel "linked, followed restart, unplug and plug: $(grep connected "$OUT/panel.txt" | tr '\n' ' ')"
  else
    fail panel "$step: $(tr '\n' ' ' < "$OUT/panel.txt" | tail -c 400)"
  fi
}

# --- unplug and plug back while an endless effect plays
# The bound runs from the plug to the first frame the new node receives, both
# on the machine's monotonic clock (/proc/uptime and the seat's record).
test_hotplug() {
  tmxplay play "$S/examples/effects/heartbeat.xml" --repeats endless > "$OUT/hotplug-play.txt" 2>&1 &
  local pid=$! from
  sounding() { frames_of kctl "$1" | grep -q .; }
  arrived() { [ "$(next_frame kctl)" -gt "$1" ]; }
  from=$(next_frame kctl)
  if ! wait_until 10000 sounding "$from"; then
    fail hotplug "the endless effect never reached the seat"
    kill "$pid"; wait "$pid" 2> /dev/null
    return
  fi
  kctl unplug seat0 > /dev/null
  wait_until 5000 seat_absent
  sleep 1
  from=$(next_frame kctl)
  local plugged first resumed
  plugged=$(cut -d' ' -f1 /proc/uptime)
  kctl plug seat0 > /dev/null
  if wait_until 15000 arrived "$from" && wait_until 5000 sounding "$from"; then
    first=$(kctl frames seat0 --from "$from" --max 1 | awk '$5 == "zones" { print $2 }')
    resumed=$(awk -v a="$plugged" -v b="$first" 'BEGIN { printf "%d", (b - a) * 1000 }')
    if [ "$resumed" -le 3000 ]; then
      pass hotplug "the new node received the effect's frames $resumed ms after the plug (bound 3000 ms)"
    else
      fail hotplug "the new node received frames only $resumed ms after the plug (bound 3000 ms)"
    fi
  else
    fail hotplug "playback did not resume within 20 s of the plug"
  fi
  kill "$pid" 2> /dev/null; wait "$pid" 2> /dev/null
}

# --- the udev rule as udevd applies it; an unprivileged user
test_access() {
  local node other
  node=$(seat_node)
  if udevadm info --query=property "$node" | grep -q '^TAGS=.*:uaccess:'; then
    pass access-seat-tag "$node carries uaccess"
  else
    fail access-seat-tag "$node lacks the uaccess tag: $(udevadm info --query=property "$node" | grep TAGS)"
  fi
  tremmox-seatsim --uhid --socket /run/other.sock --no-view \
    --seat name=other,vendor=0x1234,product=0x5678 > "$OUT/seatsim-other.log" 2>&1 &
  local opid=$!
  other_present() { node_of 00001234 00005678 > /dev/null && udevadm settle -t 10; }
  if wait_until 10000 other_present; then
    other=$(node_of 00001234 00005678)
    if udevadm info --query=property "$other" | grep -q 'uaccess'; then
      fail access-other-tag "$other (1234:5678) carries uaccess"
    else
      pass access-other-tag "$other (1234:5678) does not"
    fi
  else
    fail access-other-tag "the second uhid device did not appear"
  fi
  tremmox-seatsim ctl --socket /run/other.sock quit > /dev/null; wait "$opid"

  # An unprivileged user without an ACL on the node.
  local reg=/tmp/registry-nobody
  mkdir -p "$reg" && chown 65534:65534 "$reg"
  as_nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TREMMOX_REGISTRY_DIR="$reg" \
      XDG_RUNTIME_DIR=/tmp "$@"
  }
  local out rc
  out=$(as_nobody tmxplay seats 2>&1); rc=$?
  if [ $rc -lt 128 ] && grep -q "^$node .*permission denied; install the udev rule 70-tremmox.rules" <<< "$out"; then
    pass access-tmxplay "exit $rc: $(head -n 1 <<< "$out")"
  else
    fail access-tmxplay "exit $rc: $out"
  fi
  as_nobody tmregsvr "$B/lib/libtmApi.so" > /dev/null 2>&1
  as_nobody tmreg add 'HKLM\Software\Korvane\tmApi' -v DebugInfo -d "$reg/tmapi.log" -f > /dev/null 2>&1
  out=$(as_nobody tremmox-kernel-probe calls 1 2>&1); rc=$?
  if [ $rc -eq 0 ] && grep -q "TmGetStatus - NOT connected: .*permission denied; install the udev rule" "$reg/tmapi.log" 2> /dev/null; then
    pass access-log "$(grep -m1 'TmGetStatus - NOT' "$reg/tmapi.log")"
  else
    fail access-log "exit $rc $out; log: $(grep -m2 TmGetStatus "$reg/tmapi.log" 2>&1)"
  fi
}

# --- a seat that stops answering feature reports
test_stall() {
  tremmox-kernel-probe calls 20 > "$OUT/stall-game.txt" 2>&1 &
  local game=$!
  sleep 2
  kctl fault seat0 stall > /dev/null
  local t0 rc took
  t0=$(now_ms)
  tmseat read > "$OUT/stall-tmseat.txt" 2>&1; rc=$?
  took=$(( $(now_ms) - t0 ))
  kctl clear-faults seat0 > /dev/null
  wait "$game"
  local marking status
  marking=$(awk '{ print $4 }' "$OUT/stall-game.txt")
  status=$(awk '{ print $6 }' "$OUT/stall-game.txt")
  # Six read attempts of about 5 s each (the kernel's wait for a uhid
  # answer) outlast tmseat's 20 s bound on a command: either message will do.
  if [ $rc -ne 1 ] || ! grep -Eq "^tmseat: (the seat's parameters could not be read|the seat did not answer within 20 s)" "$OUT/stall-tmseat.txt"; then
    fail stall-tmseat "exit $rc after $took ms: $(cat "$OUT/stall-tmseat.txt")"
  elif [ "$took" -gt 25000 ]; then
    fail stall-tmseat "took $took ms (bound 25000 ms)"
  else
    pass stall-tmseat "exit 1 with its message after $took ms (bound 25000 ms)"
  fi
  # TmGetStatus opens the node, and the kernel holds every hidraw open while
  # a feature request waits: it may take the kernel's 5 s. It is reported,
  # not bounded.
  if [ -n "$marking" ] && awk -v w="$marking" 'BEGIN { exit !(w <= 250) }'; then
    pass stall-game "a game's marking calls meanwhile took at most $marking ms (bound 250 ms); TmGetStatus up to $status ms"
  else
    fail stall-game "a game's marking calls took up to ${marking:-?} ms (bound 250 ms): $(cat "$OUT/stall-game.txt")"
  fi
  wait_until 10000 seat_present
}

# --- benchmark: a frame to the seat through the kernel and through the socket
test_bench() {
  local k v
  k=$(tremmox-kernel-probe latency "$KSOCK" seat0 /dev/hidraw 300 2>&1)
  tremmox-seatsim --socket "$VSOCK" --no-view > /dev/null 2>&1 &
  local vpid=$!
  vctl wait --seconds 20 > /dev/null
  v=$(TREMMOX_SEATSIM_SOCKET=$VSOCK tremmox-kernel-probe latency "$VSOCK" seat0 seatsim: 300 2>&1)
  vctl quit > /dev/null; wait "$vpid"
  {
    echo "kernel (hidraw write -> uhid seat): $k"
    echo "socket (simulator protocol):        $v"
    awk -v k="$k" -v v="$v" 'BEGIN {
      split(k, a, " "); split(v, b, " ")
      if (b[6] > 0) printf "ratio kernel/socket: median %.2f, p95 %.2f\n", a[6] / b[6], a[8] / (b[8] > 0 ? b[8] : 1)
    }'
  } | tee "$OUT/bench"
  if grep -q "^kernel.*received 300 of 300" "$OUT/bench" && grep -q "^socket.*received 300 of 300" "$OUT/bench"; then
    pass bench "$(tail -n 1 "$OUT/bench")"
  else
    fail bench "frames lost: $(cat "$OUT/bench")"
  fi
}

# --- before udevd runs: the change monitor opens, but a hidraw seat that
# comes and goes is never reported (hid_services.h says so)
test_noudevd() {
  tremmox-kernel-probe changes 8 > "$OUT/noudevd.txt" 2>&1 &
  local pid=$! seen=no
  if ! wait_until 5000 grep -q '^watching' "$OUT/noudevd.txt"; then
    fail noudevd "the monitor did not open: $(cat "$OUT/noudevd.txt")"
    kill "$pid"; wait "$pid" 2> /dev/null
    return
  fi
  tremmox-seatsim --uhid --socket "$KSOCK" --no-view > "$OUT/seatsim-noudevd.log" 2>&1 &
  local sim=$!
  kctl wait --seconds 20 > /dev/null && wait_until 10000 seat_node > /dev/null && seen=yes
  kctl unplug seat0 > /dev/null && wait_until 5000 seat_absent || seen=no
  kctl quit > /dev/null
  wait "$sim" "$pid"
  if [ "$seen" = yes ] && ! grep -q hidraw "$OUT/noudevd.txt"; then
    pass noudevd "the seat's node came and went; the monitor reported nothing"
  else
    fail noudevd "seat seen: $seen; monitor: $(tr '\n' ' ' < "$OUT/noudevd.txt")"
  fi
}

# It needs udevd not started yet, so it runs first.
[[ " ${tests[*]} " == *" noudevd "* ]] && test_noudevd
start_udev
tmregsvr "$B/lib/libtmApi.so" > /dev/null
if ! start_kernel_seat; then
  fail setup "the kernel seat did not appear: $(cat "$OUT/seatsim-kernel.log")"
  exit 1
fi
for t in "${tests[@]}"; do
  [ "$t" = noudevd ] && continue
  echo "--- $t"
  "test_$t"
done
kctl quit > /dev/null
echo "--- $failures test(s) failed"
[ "$failures" -eq 0 ]
