#!/usr/bin/env bash
# Soak run of the shell on the stand-in service (see soak.py); figures printed, never asserted.
# Needs a build folder configured with the stand-in's CA (ZUNRI_TEST_CA_FILE), as tools/test.sh makes.
#   bench/soak.sh [build-folder] [--scale 0.05] [--idle-seconds 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
ca=$(sed -n 's/^ZUNRI_TEST_CA_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
export ZUNRI_E2E_EXE="$build/src/main/zunri"
export ZUNRI_E2E_ORIGIN=$(sed -n 's/^ZUNRI_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
export ZUNRI_E2E_CA="$ca"
export ZUNRI_E2E_STANDIN_DIR=$(dirname "$ca")
export ZUNRI_E2E_SOURCE_DIR="$root"
export ZUNRI_SOAK_UPDATE_EXE="$build/bench/update_check_soak"
exec python3 -B "$root/bench/soak.py" "$@"
