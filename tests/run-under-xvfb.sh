#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb), optionally with a window manager and a
# compositor, then stops what it started and passes the command's exit code on.
#
#   tests/run-under-xvfb.sh [--openbox] [--picom] [--] command args...
#
# The same switches as environment variables: ZUNRI_XVFB_OPENBOX=1, ZUNRI_XVFB_PICOM=1.
# ZUNRI_XVFB_SCREEN overrides the screen (default 1920x1080x24).
set -u

with_openbox="${ZUNRI_XVFB_OPENBOX:-0}"
with_picom="${ZUNRI_XVFB_PICOM:-0}"
screen="${ZUNRI_XVFB_SCREEN:-1920x1080x24}"
while [ $# -gt 0 ]; do
  case "$1" in
    --openbox) with_openbox=1; shift ;;
    --picom) with_picom=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--openbox] [--picom] [--] command args..." >&2
  exit 2
fi

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[$i]}" 2>/dev/null
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free display number: no lock file and no socket. Xvfb itself refuses a taken one, so a
# race with another runner just moves on to the next number.
display=""
for n in $(seq $((100 + RANDOM % 400)) 999) $(seq 100 999); do
  [ -e "/tmp/.X${n}-lock" ] && continue
  [ -e "/tmp/.X11-unix/X${n}" ] && continue
  Xvfb ":${n}" -screen 0 "${screen}" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  # Ready when the socket appears; gone when the number was taken after all.
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    kill -0 "${xvfb_pid}" 2>/dev/null || break
    sleep 0.05
  done
  if [ -e "/tmp/.X11-unix/X${n}" ] && kill -0 "${xvfb_pid}" 2>/dev/null; then
    pids+=("${xvfb_pid}")
    display=":${n}"
    break
  fi
  kill "${xvfb_pid}" 2>/dev/null
  wait "${xvfb_pid}" 2>/dev/null
done
if [ -z "${display}" ]; then
  echo "run-under-xvfb: no free display" >&2
  exit 1
fi

export DISPLAY="${display}"
export DBUS_SESSION_BUS_ADDRESS="disabled:"
unset WAYLAND_DISPLAY

if [ "${with_openbox}" = "1" ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3
fi
if [ "${with_picom}" = "1" ]; then
  picom --backend xrender >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3
fi

"$@"
status=$?
exit "${status}"
