#pragma once
// The shell's compiled-in configuration: identity, the service's addresses, what hosted
// pages get, and the update settings. Built once from config/app.json (compiled in) and the
// build settings, read-only afterwards; there is no configuration file at run time.
//
// Every address in config/app.json is a path on the service origin ("/web/"); the origin
// itself is the build setting ZUNRI_SERVICE_ORIGIN.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "support/semver.h"

namespace zunri::app {

// The build settings (CMake cache variables of the same names).
struct BuildSettings {
  std::string service_origin;  // ZUNRI_SERVICE_ORIGIN, e.g. "https://localhost:8443"
  std::string
      updater_pubkey;  // ZUNRI_UPDATER_PUBKEY: base64 of a Minisign public-key file; empty: cannot verify
  std::string test_ca_file;  // ZUNRI_TEST_CA_FILE: test builds only, empty in release builds
};

// The values this program was built with.
BuildSettings compiled_build_settings();

// What every hosted page gets, the built-in page included.
struct PageSettings {
  std::optional<std::string> content_security_policy;  // none: no policy is added
  bool freeze_prototype = false;                       // off: pages keep a writable Object.prototype
  bool with_global_api = true;                         // on: the global script API objects are placed
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // absolute manifest addresses, no placeholders
  std::string pubkey;                  // empty when the build has no key: updates cannot be verified
  std::string windows_install_mode;    // "passive", "basicUi" or "quiet"
};

struct Config {
  // Identity.
  std::string product_name;  // "Zunri"
  // Who publishes the program: the version resource's company, the Windows uninstall entry's
  // publisher, the Linux metainfo's developer and the .deb's maintainer (all read at build time).
  std::string publisher;     // "Zunri"
  std::string version_text;  // "0.1.1"
  support::Version version;
  std::string identifier;  // "app.zunri.desktop": per-user folders and single-instance names
  std::string description;
  std::string package_name;

  // Service addresses, all on one https origin.
  std::string service_origin;       // "https://localhost:8443"
  std::string service_host;         // "localhost"
  std::string www_host;             // "www." + service host: accepted by the main window's navigation only
  std::string web_app_url;          // origin + "/web/"
  std::string buddy_url;            // origin + "/web/?buddy=desktop"
  std::string update_manifest_url;  // origin + "/desktop/latest.json"
  std::vector<std::string> grant_patterns;  // origin + "/*", origin + "/*?*"

  PageSettings pages;
  UpdaterConfig updater;
  std::vector<std::string> icons;  // installer icon list (build inputs)
  std::string test_ca_file;        // empty in release builds

  // Test builds trust the stand-in service's CA and report what they are handed.
  bool is_test_build() const { return !test_ca_file.empty(); }
};

// Builds the configuration from the text of config/app.json and the build settings. A
// defect (an address, version or setting that does not parse) fails with a message naming it.
Result<Config> parse_config(std::string_view app_json, const BuildSettings& settings);

// The canonical https origin of `text` ("https://host[:port]", one trailing '/' allowed), or
// an error saying why it is not one.
Result<std::string> parse_service_origin(std::string_view text);

}  // namespace zunri::app
