#!/usr/bin/env bash
# Checks the desktop entry and the AppStream metainfo with the desktops' own validators.
#   packaging/linux/validate.sh <metainfo>   (the build writes it from the .in file: build/packaging/linux/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
metainfo="${1:?usage: $0 <metainfo file made by the build>}"
desktop-file-validate "$here/app.zunri.desktop.desktop"
# Warnings fail too; --no-net: no address in the file is fetched.
appstreamcli validate --no-net --pedantic "$metainfo"
echo "desktop entry and metainfo are valid"
