#pragma once
// The update decision on its own: given an accepted manifest, the running version, the
// platform and the version rule, which release (if any) this program takes. No input or
// output, so every version and platform case can be tried without a server.

#include <optional>
#include <string>
#include <vector>

#include "support/result.h"
#include "support/semver.h"
#include "update/manifest.h"
#include "update/update_settings.h"

namespace zunri::update {

// A newer release: what the prompt shows, where its file is and how it is signed.
struct AvailableUpdate {
  std::string version;          // canonical text of the release version
  std::string current_version;  // canonical text of the running version
  std::string target;           // the platform's target the release was chosen for
  std::string download_url;
  std::string signature;  // base64 of the Minisign signature file
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// The platform keys tried, in order: target-arch-kind (when packaged), target-arch.
std::vector<std::string> platform_key_candidates(const PlatformFacts& platform);

// No update (std::nullopt) when the release is not offered: not strictly newer in the release
// order, or (with `allow_downgrades`) the same version. Otherwise the release with the file of
// the first candidate key the manifest lists (any platform's for a manifest without
// "platforms"); an error naming the keys tried when it lists none of them.
Result<std::optional<AvailableUpdate>> choose_release(const UpdateManifest& manifest,
                                                      const support::Version& current,
                                                      const PlatformFacts& platform, bool allow_downgrades);

}  // namespace zunri::update
