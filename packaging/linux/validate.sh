#!/usr/bin/env bash
# Checks the desktop entry and the AppStream metainfo with the desktops' own validators.
#   packaging/linux/validate.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
desktop-file-validate "$here/app.zunri.desktop.desktop"
# Warnings fail too; --no-net: no address in the file is fetched.
appstreamcli validate --no-net --pedantic "$here/app.zunri.desktop.metainfo.xml"
echo "desktop entry and metainfo are valid"
