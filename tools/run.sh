#!/usr/bin/env bash
# Builds the shell against the local stand-in service and runs both.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "The shell and the stand-in service are not wired up yet: built what exists."
