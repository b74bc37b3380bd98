#!/usr/bin/env bash
# Builds everything and runs every test: unit, conformance, engine and end-to-end, on Linux
# and, cross-built with mingw-w64, on Windows under wine.
#   tools/test.sh                 the full run (what CI runs)
#   tools/test.sh -L unit         only tests with that ctest label (unit, conformance, engine, e2e, fuzz)
#   tools/test.sh --windows [-L unit]   the Windows tree only (build-win/, tests under wine)
#   ZUNRI_SANITIZE=1 tools/test.sh -L unit   the same under AddressSanitizer + UBSan (own build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup-deps.sh

# Every compile goes through ccache: the release tests build the program again in build folders
# of their own with the same settings, and those compiles are then cache hits. Paths are taken
# relative to the checkout, so the hits do not depend on the build folder's name.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
fi

if [ "${1:-}" = --windows ]; then
  shift
  exec tools/win/test.sh "$@"
fi

build=build
sanitize=OFF
if [ "${ZUNRI_SANITIZE:-0}" = 1 ]; then build=build-asan; sanitize=ON; fi

# Test material of the stand-in service (its CA, server certificate, signing key) lives in
# the build folder; made once, kept across runs.
mkdir -p "$build"
if [ -x tools/stand-in/setup.sh ]; then
  tools/stand-in/setup.sh "$root/$build/stand-in"
fi
ca_args=()
[ -f "$build/stand-in/ca.pem" ] && ca_args+=("-DZUNRI_TEST_CA_FILE=$root/$build/stand-in/ca.pem")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNRI_WERROR=ON \
      -DZUNRI_SANITIZE=$sanitize "${ca_args[@]}"
cmake --build "$build" -j"$(nproc)"

# The end-to-end tests drive a real X server, window manager and web engine, whose timing
# varies with machine load: a failed test runs once more, and its first failure stays in the
# log. A test that fails twice fails the run.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j"$(nproc)" --repeat until-pass:2 "$@"

# Fuzz smoke (label fuzz): the fuzzers in a clang build of their own, each run briefly over
# seeds from the conformance data. Part of the full run, or asked for with -L fuzz.
if [ $# -eq 0 ] || [ "$*" = "-L fuzz" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNRI_WERROR=ON \
        -DZUNRI_FUZZ=ON -DZUNRI_BUILD_TESTS=ON
  cmake --build build-fuzz --target fuzzers -j"$(nproc)"
  ctest --test-dir build-fuzz --output-on-failure -L fuzz
fi

# The Windows tree: every portable test and the conformance suites under wine, and the Win32
# backend's tests. Part of the full run.
if [ $# -eq 0 ]; then
  tools/win/test.sh
fi
