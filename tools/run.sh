#!/usr/bin/env bash
# Builds the shell against the local stand-in service and runs both.
#   tools/run.sh
# With a display ($DISPLAY set): runs the shell in the foreground until it exits ("Quit Zunri" in
# the tray menu). Without one: runs both under a private Xvfb (with openbox and picom, so the
# buddy overlay is composited), waits for the main page, saves a screenshot, prints its path and
# stops. The stand-in service is stopped at the end either way. ZUNRI_BUILD_DIR=<folder> builds
# and runs in another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ZUNRI_BUILD_DIR:-build}  # the build folder (default: build)

tools/setup-deps.sh

# The stand-in's own CA, server certificate and signing key (made once, kept across runs).
standin="$root/$build/stand-in"
tools/stand-in/setup.sh "$standin"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNRI_TEST_CA_FILE="$standin/ca.pem"
if ! cmake --build "$build" --target zunri -j"$(nproc)"; then
  echo "run.sh: the zunri executable did not build" >&2
  exit 1
fi
exe="$root/$build/src/main/zunri"

origin=$(sed -n 's/^ZUNRI_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
port=$(printf '%s\n' "$origin" | sed -n 's#^https://[^/:]*:\([0-9][0-9]*\)/*$#\1#p')
port=${port:-443}

logs="$root/$build/run"
mkdir -p "$logs"
pids=()
stop_all() {
  # Stop what this script started, newest first, by pid.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap stop_all EXIT

wait_for() {  # wait_for <seconds> <what> <command...>
  local limit=$1 what=$2 t=0
  shift 2
  until "$@"; do
    if ((t >= limit * 10)); then
      echo "run.sh: timed out after ${limit} s waiting for $what" >&2
      return 1
    fi
    sleep 0.1
    t=$((t + 1))
  done
}

/usr/bin/python3 tools/stand-in/server.py --dir "$standin" --port "$port" >"$logs/stand-in.log" 2>&1 &
standin_pid=$!
pids+=("$standin_pid")
serving() { grep -q "^stand-in: serving" "$logs/stand-in.log" || ! kill -0 "$standin_pid" 2>/dev/null; }
wait_for 20 "the stand-in service" serving
if ! kill -0 "$standin_pid" 2>/dev/null; then
  echo "run.sh: the stand-in service did not start (is port $port in use?):" >&2
  cat "$logs/stand-in.log" >&2
  exit 1
fi
echo "Stand-in service: $origin/web/ (log: $logs/stand-in.log)"

if [ -n "${DISPLAY:-}" ]; then
  echo "Running $exe (quit from its tray menu)."
  status=0
  "$exe" || status=$?
  exit $status
fi

# No display: a private one, with a window manager and a compositor.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$logs/xvfb.log" 2>&1 &
pids+=("$!")
read -r -t 20 -u "$fd" number || { echo "run.sh: Xvfb did not start" >&2; cat "$logs/xvfb.log" >&2; exit 1; }
exec {fd}<&-
export DISPLAY=":$number"
openbox --sm-disable >"$logs/openbox.log" 2>&1 &
pids+=("$!")
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for 20 "openbox" wm_ready
picom --backend xrender >"$logs/picom.log" 2>&1 &
pids+=("$!")
# The shell starts once picom composites the screen: windows mapped before it took over may
# keep showing stale content.
compositing() {
  /usr/bin/python3 -c 'import ctypes, os, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(os.environ["DISPLAY"].encode())
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0)) else 1)'
}
wait_for 20 "picom" compositing

DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:} NO_AT_BRIDGE=1 "$exe" >"$logs/zunri.log" 2>&1 &
zunri_pid=$!
pids+=("$zunri_pid")
main_ready() { grep -q "^stand-in: page ready: main" "$logs/stand-in.log" || ! kill -0 "$zunri_pid" 2>/dev/null; }
wait_for 120 "the main page to load" main_ready
if ! kill -0 "$zunri_pid" 2>/dev/null; then
  echo "run.sh: zunri exited before its main page loaded:" >&2
  cat "$logs/zunri.log" >&2
  exit 1
fi
sleep 2  # let the page paint
shot="$logs/screenshot.png"
import -window root "$shot"
echo "Screenshot of the shell's main page (display $DISPLAY): $shot"
