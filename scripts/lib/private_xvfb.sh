# Sourced by scripts that need an X server of their own (the panel's smoke
# test, the screenshots). Defines start_private_xvfb.
#
#   start_private_xvfb WORK_DIR SCREEN_GEOMETRY
# Starts Xvfb on a display it picks itself (no clash with another X server),
# sets xvfb_pid to its process and exports DISPLAY. Its log is
# WORK_DIR/xvfb.log. Returns 1, after printing that log, when no display came
# up within five seconds; the caller kills xvfb_pid on the way out.
start_private_xvfb() {
  local work=$1 geometry=$2
  # Xvfb writes the number of the display it took to fd 3.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
}
