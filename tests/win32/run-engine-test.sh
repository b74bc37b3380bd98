#!/usr/bin/env bash
# Runs one Win32 engine test program under wine on a private X display.
#   tests/win32/run-engine-test.sh <prefix> <wine runner> <program> [args...]
# The prefix is the engine tests' own: a wine session's windows (its desktop and
# notification area) belong to the display it started on, so each run starts a fresh wine
# server on its display and stops it again at the end.
set -u
prefix=$1
runner=$2
shift 2
export ZUNRI_WINEPREFIX="${prefix}"
export WINEPREFIX="${prefix}"
here=$(cd "$(dirname "$0")" && pwd)
exec "${here}/../run-under-xvfb.sh" bash -c '
  wineserver -k >/dev/null 2>&1
  "$0" "$@"
  status=$?
  wineserver -k >/dev/null 2>&1
  exit "${status}"' "${runner}" "$@"
