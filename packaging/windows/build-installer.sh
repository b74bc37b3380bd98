#!/usr/bin/env bash
# Makes the Windows setup executable from a configured and built Windows tree.
#   packaging/windows/build-installer.sh <build-win dir> <out dir> [makensis -D options...]
# The product's identity and the files to ship come from <build-win dir>/packaging/windows/
# installer-config.nsh (written by the build from config/app.json); -D options override them
# (e.g. -DZUNRI_PROGRAM=... for a test installer). Prints the setup executable's path last.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <build-win dir> <out dir> [makensis -D options...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
config="$build/packaging/windows/installer-config.nsh"
if [ ! -f "$config" ]; then
  echo "$config is missing: configure the Windows build first (tools/win/test.sh)" >&2
  exit 1
fi
command -v makensis >/dev/null || { echo "makensis is missing: install Debian's nsis (tools/win/setup-deps.sh)" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Warnings are errors; the file makensis wrote is read from its summary.
if ! makensis -V3 -WX "-DZUNRI_CONFIG=$config" "-DZUNRI_OUT_DIR=$out" "$@" "$here/zunri.nsi" >"$log" 2>&1; then
  cat "$log" >&2
  if grep -q 'no files found' "$log"; then
    echo "A file to ship is missing: build the Windows tree first (cmake --build $build)" >&2
  fi
  exit 1
fi
setup=$(sed -n 's/^Output: "\(.*\)"$/\1/p' "$log" | tail -n1)
if [ -z "$setup" ] || [ ! -f "$setup" ]; then
  cat "$log" >&2
  echo "makensis did not say which file it wrote" >&2
  exit 1
fi
echo "$setup"
