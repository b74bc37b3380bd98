#!/usr/bin/env bash
# Runs a Windows program under wine64 for ctest (CMAKE_CROSSCOMPILING_EMULATOR): a private
# prefix (made once, ~15 s), kept warm by a persistent wineserver so each test program starts
# in well under a second; no wine debug output, no menu entries, no .NET or Gecko installs.
# Exit codes pass through.
#   ZUNRI_WINEPREFIX   the prefix (default: ~/.cache/zunri-wine/prefix)
set -euo pipefail
export WINEPREFIX=${ZUNRI_WINEPREFIX:-$HOME/.cache/zunri-wine/prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=;mscoree=;mshtml="
export WINEARCH=win64
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Two test programs may arrive together on a cold prefix: one makes it, the other waits.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  flock -u 9
fi
# A server that stays up two minutes after the last program ends; starting it again is harmless.
wineserver -p120 >/dev/null 2>&1 || true
# The program's output goes through files, not straight to our caller: the first program on a
# cold server starts wine's own background processes, which can inherit its standard output and
# error and keep them open as long as the server lives, so a caller reading a pipe to its end
# (ctest, test discovery at build time) would wait for the server to go.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" </dev/null >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
