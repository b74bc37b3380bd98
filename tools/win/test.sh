#!/usr/bin/env bash
# The Windows build and its tests: builds the Windows dependencies when the cache lacks them,
# cross-builds the tree into build-win/ with mingw-w64 and runs its tests under wine.
#   tools/win/test.sh [ctest arguments]     e.g. -L unit, -R Url
# Called by tools/test.sh (tools/test.sh --windows runs this part only); expects the
# packages of tools/win/setup-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build-win
jobs=$(nproc)

start=$SECONDS
deps=$(tools/win/build-deps.sh | tail -n1)
echo "Windows dependencies ready in $((SECONDS - start)) s: $deps"

# The stand-in's test CA (made by tools/test.sh for the Linux tree): the same file serves
# both builds; wine reads it through its Z: drive.
ca_args=()
[ -f build/stand-in/ca.pem ] && ca_args+=("-DZUNRI_TEST_CA_FILE=$root/build/stand-in/ca.pem")

start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNRI_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "-DZUNRI_WIN_DEPS=$deps" \
      -DZUNRI_PLATFORM=win32 "${ca_args[@]}"
cmake --build "$build" -j"$jobs"
echo "Windows tree built in $((SECONDS - start)) s"

start=$SECONDS
# As on Linux, a failed test runs once more (wine under load can lose a run); first failures stay
# in the log.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j"$jobs" --repeat until-pass:2 "$@"
echo "Windows tests ran in $((SECONDS - start)) s"
