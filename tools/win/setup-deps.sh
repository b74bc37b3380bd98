#!/usr/bin/env bash
# Installs what the Windows build needs: the mingw-w64 toolchain, wine to run its tests, the
# Windows libraries Debian packages for mingw, and what building the others from Debian's
# source packages takes (source lines for apt, autotools, ICU's data tools).
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix wine wine64
  nsis
  # Authenticode signatures of Windows releases (tools/release)
  osslsigncode
  libz-mingw-w64-dev
  dpkg-dev autoconf automake libtool icu-devtools
)

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
update_needed=0

# `apt-get source` needs source lines: the machine's own package sources, as source lines.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/zunri-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/zunri-deb-src.list >/dev/null
  fi
  update_needed=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then update_needed=1; fi
if ((update_needed)); then $SUDO apt-get update -q; fi
if ((${#missing[@]})); then
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The WebView2 SDK comes from NuGet through the .NET SDK's client, which the machine provides
# (cmake/windows.cmake restores it into the build folder).
if ! command -v dotnet >/dev/null; then
  echo "The Windows build needs the .NET SDK's 'dotnet' command to restore the WebView2 SDK from NuGet." >&2
  exit 1
fi
