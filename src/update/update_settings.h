#pragma once
// What the update component is configured with and what it knows about the running
// program. Copied into each per-cycle service and into the install settings, so nothing
// here is shared between threads.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update/http_client.h"

namespace zunri::update {

// How the installer is asked to run: with its basic interface, silently, or with a
// progress bar only.
enum class InstallMode { basic_ui, quiet, passive };

// How the program was packaged; decides the platform key and the request placeholders.
enum class PackageKind { none, nsis, msi };

// "nsis", "msi", or "unknown" when the program was not packaged.
std::string package_kind_name(PackageKind kind);

struct UpdateSettings {
  std::vector<std::string> endpoints;  // manifest addresses, tried in order; https only
  std::string pubkey;                  // base64 of a Minisign public-key file
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;  // passed to the installer as they stand
  bool allow_downgrades = false;
  // Sent with both requests; an "Accept" here replaces the default one.
  std::vector<std::pair<std::string, std::string>> headers;
  HttpOptions http;  // user agent, extra CA, time limits
};

// The platform as the update service names it: decides the request placeholders and which
// file of a release this program takes.
struct PlatformFacts {
  std::string target;        // "windows", "linux", ...
  std::string architecture;  // "x86_64", ...
  PackageKind package_kind = PackageKind::none;
};

struct AppFacts {
  std::string current_version;  // semantic version text
  std::string product_name;
  std::vector<std::string> process_args;  // the program's path first
  std::string executable_path;            // the running program's own file
  PlatformFacts platform;
};

// The facts of this build: its operating system and processor as the update service names
// them, and the package kind it was built for.
std::string build_target();
std::string build_architecture();
PackageKind build_package_kind();

}  // namespace zunri::update
