#!/usr/bin/env bash
# Builds and runs bridge_roundtrip.cpp against a build folder's libraries, on a private display.
#   bench/bridge_roundtrip.sh [build-folder]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
c++ -std=c++20 -O2 -I"$here/../src" -I"$build/src/bridge/generated" "$here/bridge_roundtrip.cpp" -o "$out/bridge_roundtrip" \
  "$build/src/bridge/libzunri_bridge.a" "$build/src/desktop/libzunri_desktop.a" "$build/src/app/libzunri_app.a" \
  "$build/src/platform/gtk/libzunri_platform_gtk.a" "$build/src/platform/libzunri_platform.a" \
  "$build/src/support/libzunri_support.a" \
  $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0 icu-uc icu-i18n) -pthread
"$here/../tests/run-under-xvfb.sh" "$out/bridge_roundtrip"
