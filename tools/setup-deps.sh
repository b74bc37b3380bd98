#!/usr/bin/env bash
# Installs every Debian package the shell, its tests and its stand-in service need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev ccache
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev nlohmann-json3-dev
  libcurl4-openssl-dev libsodium-dev libzip-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev nodejs
  # programs the tests and tools run: git (the release tool asks it whether a key is ignored),
  # gio (the link tests open addresses as a desktop does)
  git libglib2.0-bin
  # the page scripts in Chromium, the engine of the Windows web view
  chromium
  # a display, a window manager, a compositor and a tray host for end-to-end tests
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox picom trayer
  # a private session bus and a small tray watcher (Python + GObject introspection) for tray tests
  dbus-daemon python3-gi gir1.2-glib-2.0
  # the stand-in service: TLS material, signatures, archives
  openssl minisign python3 zip unzip procps psmisc
  # fonts so pages render text
  fonts-dejavu-core
  # validators of the Linux desktop entry and AppStream metainfo
  desktop-file-utils appstream
  # the release tool's .deb (dpkg-deb, dpkg-shlibdeps) and the install program's tests (chattr)
  dpkg-dev e2fsprogs
  # a headless Wayland compositor with XWayland, for the Wayland-session test
  weston xwayland
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm, for the page API's test tool below: Debian's nodejs leaves it to a package of its own.
if ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
fi

# typescript for the page API's type tests, exactly as tests/sdk/package-lock.json has it;
# installed again only when the lock file changed.
sdk_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/sdk"
if ! cmp -s "$sdk_tests/package-lock.json" "$sdk_tests/node_modules/.installed-lock.json"; then
  (cd "$sdk_tests" && npm ci --no-audit --no-fund --loglevel=error &&
     cp package-lock.json node_modules/.installed-lock.json)
fi

# The Windows build (mingw-w64, wine).
"$(dirname "$0")/win/setup-deps.sh"
