#include "update/update_settings.h"

// The package kind is a build setting (ZUNRI_UPDATE_PACKAGE_KIND): what the release this
// program came in was packaged as.
#ifndef ZUNRI_UPDATE_PACKAGE_KIND
#define ZUNRI_UPDATE_PACKAGE_KIND ""
#endif

namespace zunri::update {

std::string build_target() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

std::string build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#else
  return "unknown";
#endif
}

PackageKind build_package_kind() {
  constexpr std::string_view kind = ZUNRI_UPDATE_PACKAGE_KIND;
  if (kind == "nsis") return PackageKind::nsis;
  if (kind == "msi") return PackageKind::msi;
  return PackageKind::none;
}

}  // namespace zunri::update
