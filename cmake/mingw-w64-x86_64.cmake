# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads variant, which
# std::thread and std::mutex need). Static runtime: the program ships without MinGW DLLs.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The Windows dependencies are found under the prefixes listed in ZUNRI_WIN_DEPS (';'-separated,
# printed by tools/win/build-deps.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

# A static C, C++ and pthread runtime. Programs with a wide entry point (zunri.exe's
# wWinMain) link with -municode themselves; test programs keep the ordinary main.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT ZUNRI_WIN_DEPS AND DEFINED ENV{ZUNRI_WIN_DEPS})
  set(ZUNRI_WIN_DEPS "$ENV{ZUNRI_WIN_DEPS}")
endif()
set(ZUNRI_WIN_DEPS "${ZUNRI_WIN_DEPS}" CACHE PATH "Prefix of the mingw-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUNRI_WIN_DEPS)

# Headers and libraries of the target come from the mingw sysroot and the dependency prefix
# only; programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${ZUNRI_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would answer for the build machine: the Windows build finds its libraries itself.
set(ENV{PKG_CONFIG_LIBDIR} "/nonexistent")

# Tests run under wine through a wrapper that keeps a private prefix warm.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/win/wine-run.sh)
