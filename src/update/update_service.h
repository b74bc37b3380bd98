#pragma once
// The per-cycle update component: asks the endpoints in turn for the newest release and
// hands the accepted manifest to the release choice (release_choice.h); downloads the chosen
// release's file into memory. Made anew for every cycle; shares nothing mutable.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"
#include "support/semver.h"
#include "update/install_settings.h"
#include "update/release_choice.h"
#include "update/update_settings.h"

namespace zunri::update {

class UpdateService {
 public:
  // No update (std::nullopt), a newer release, or an error.
  Result<std::optional<AvailableUpdate>> check_for_update() const;

 private:
  friend Result<UpdateService> make_update_service(UpdateSettings, AppFacts);
  UpdateService(UpdateSettings settings, PlatformFacts platform, support::Version current)
      : settings_(std::move(settings)), platform_(std::move(platform)), current_(std::move(current)) {}

  UpdateSettings settings_;
  PlatformFacts platform_;
  support::Version current_;
};

// Fails when no endpoint is configured, the running version does not parse, or the
// program's own path (or its folder) is unknown.
Result<UpdateService> make_update_service(UpdateSettings settings, AppFacts facts);

// The release file's bytes, or an error (transfer failure, non-2xx status). Sent with the
// settings' extra headers and HTTP options.
Result<std::string> download_package(const AvailableUpdate& update, const InstallSettings& settings);

// The request address for one endpoint: the eight placeholders replaced, parsed again.
Result<std::string> request_address(const std::string& endpoint, const std::string& current_version,
                                    const PlatformFacts& platform);

// The running version as the request address carries it: C0 controls, DEL, '+' and bytes
// >= 0x80 as %XX.
std::string encode_version(std::string_view version);

}  // namespace zunri::update
