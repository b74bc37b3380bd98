#!/usr/bin/env bash
# Builds the Windows dependencies that Debian does not package for mingw from Debian's own
# source packages (the versions the Linux build uses), with the mingw-w64 toolchain, as
# static libraries: libsodium, libzip and a trimmed ICU. Zlib comes from libz-mingw-w64-dev.
#
# Each package is installed into its own prefix in the cache, keyed by its Debian version:
#   ${ZUNRI_MINGW_CACHE:-~/.cache/zunri-mingw}/<package>-<version>
# and rebuilt only when that prefix is missing. Prints the prefixes, ';'-separated (the
# toolchain file's ZUNRI_WIN_DEPS), on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZUNRI_MINGW_CACHE:-$HOME/.cache/zunri-mingw}
host=x86_64-w64-mingw32
jobs=${ZUNRI_JOBS:-$(nproc)}
mkdir -p "$cache"

# Compilers for autotools/CMake builds of the target; ccache when it is there.
launcher=""
command -v ccache >/dev/null && launcher="ccache "
export CC_TARGET="${launcher}$host-gcc-posix" CXX_TARGET="${launcher}$host-g++-posix"

# The Debian source version of the package the Linux build uses.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# Fetches and unpacks a Debian source package (with Debian's patches) into a fresh work dir.
unpack() {
  local package=$1 version=$2 work=$3
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -q --only-source "$package=$version" >/dev/null 2>&1 ||
     { echo "apt-get source $package=$version failed (are deb-src lines configured?)" >&2; exit 1; })
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

timed() {
  local name=$1; shift
  local start=$SECONDS
  "$@"
  echo "built $name in $((SECONDS - start)) s" >&2
}

build_sodium() {
  local prefix=$1 work=$2 src
  src=$(unpack libsodium "$3" "$work")
  # The tarball holds no generated configure script: make it as Debian's build does.
  (cd "$src" && autoreconf -fi >"$work/build.log" 2>&1 &&
   ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
       CC="$CC_TARGET" CFLAGS="-O2" >>"$work/build.log" 2>&1 &&
   nice -n 10 make -s -j"$jobs" >>"$work/build.log" 2>&1 && make -s install >>"$work/build.log" 2>&1) ||
    { tail -30 "$work/build.log" >&2; return 1; }
}

build_zip() {
  local prefix=$1 work=$2 src
  src=$(unpack libzip "$3" "$work")
  # Reading only: no encryption back end, no compressors beyond deflate.
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_C_COMPILER_LAUNCHER="${launcher% }" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
        >"$work/build.log" 2>&1 &&
    nice -n 10 cmake --build "$work/build" -j"$jobs" >>"$work/build.log" 2>&1 &&
    cmake --install "$work/build" >>"$work/build.log" 2>&1 ||
    { tail -30 "$work/build.log" >&2; return 1; }
}

# ICU: the mingw build runs ICU's data tools on the build machine; those are Debian's own
# build of the same version (icu-devtools), so no native build of ICU is needed, only the
# "cross build root" layout that ICU's makefiles expect, pointing at them.
# The libraries leave out what the program never calls (collation, formatting,
# transliteration, legacy code-page converters), which also halves the build; they are
# compiled at -O1 to keep a cold build short (the URL code's ASCII paths do not call ICU).
# The data library holds only what the URL code uses: the UTS #46 mapping and the
# normalization, name and property data that regular expressions may look up (the core
# character properties are compiled into the common library); no locales, no collation, no
# break rules, no converters.
icu_data_items=(uts46.nrm nfkc.nrm nfkc_cf.nrm unames.icu ulayout.icu uemoji.icu)
build_icu() {
  local prefix=$1 work=$2 src
  src=$(unpack icu "$3" "$work")
  local tools_version
  tools_version=$(dpkg-query -W -f='${Version}' icu-devtools)
  if [ "$tools_version" != "$3" ]; then
    echo "icu-devtools is $tools_version, the ICU source $3: they must agree" >&2
    return 1
  fi
  local host_root="$work/host"
  mkdir -p "$host_root/bin" "$host_root/lib" "$host_root/config"
  for tool in icupkg pkgdata genccode gencmn genrb gencnval gensprep genbrk gencfu gendict makeconv gennorm2 icuinfo; do
    ln -sf "$(command -v "$tool" || echo "/usr/sbin/$tool")" "$host_root/bin/$tool"
  done
  local version
  version=$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' "$src/source/common/unicode/uvernum.h")
  printf 'CROSS_ICU_VERSION=%s\nTOOLEXEEXT=\nTOOLBINDIR=$(cross_buildroot)/bin\nTOOLLIBDIR=$(cross_buildroot)/lib\nINVOKE=\nPKGDATA_INVOKE=\n' \
    "$version" >"$host_root/config/icucross.mk"
  : >"$host_root/config/icucross.inc"

  # The trimmed data package, made from Debian's prebuilt one.
  local dat
  dat=$(basename "$src"/source/data/in/icudt*l.dat)
  mkdir -p "$work/items"
  printf '%s\n' "${icu_data_items[@]}" >"$work/items.txt"
  "$host_root/bin/icupkg" -d "$work/items" -x "$work/items.txt" "$src/source/data/in/$dat"
  "$host_root/bin/icupkg" -s "$work/items" -a "$work/items.txt" new "$work/$dat"
  cp "$work/$dat" "$src/source/data/in/$dat"

  mkdir -p "$work/cross"
  (cd "$work/cross" && "$src/source/configure" -q --host=$host --with-cross-build="$host_root" \
       --prefix="$prefix" --enable-static --disable-shared --with-data-packaging=static \
       --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex --disable-tools \
       CC="$CC_TARGET" CXX="$CXX_TARGET" CFLAGS="-O1" CXXFLAGS="-O1 -std=c++17" \
       CPPFLAGS="-DU_STATIC_IMPLEMENTATION -DUCONFIG_NO_COLLATION=1 -DUCONFIG_NO_FORMATTING=1 -DUCONFIG_NO_TRANSLITERATION=1 -DUCONFIG_NO_LEGACY_CONVERSION=1" \
       >"$work/make.log" 2>&1 &&
   nice -n 10 make -s -j"$jobs" >>"$work/make.log" 2>&1 && make -s install >>"$work/make.log" 2>&1) ||
    { tail -30 "$work/make.log" >&2; return 1; }
}

prefixes=()
for entry in libsodium:libsodium-dev:build_sodium libzip:libzip-dev:build_zip icu:libicu-dev:build_icu; do
  IFS=: read -r package binary builder <<<"$entry"
  version=$(source_version "$binary")
  prefix="$cache/$package-$version"
  if [ ! -f "$prefix/.complete" ]; then
    echo "building $package $version for Windows into $prefix" >&2
    rm -rf "$prefix"
    work=$(mktemp -d "${TMPDIR:-/tmp}/zunri-mingw-$package.XXXXXX")
    timed "$package $version" "$builder" "$prefix" "$work" "$version"
    rm -rf "$work"
    touch "$prefix/.complete"
  fi
  prefixes+=("$prefix")
done
(IFS=';'; echo "${prefixes[*]}")
