#pragma once
// The per-cycle update component: asks the endpoints for the newest release, decides
// whether it is newer and which file of it this platform takes, and downloads that file
// into memory. Made anew for every cycle; shares nothing mutable.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"
#include "support/semver.h"
#include "update/update_settings.h"

namespace zunri::update {

// A newer release, with everything the download, the signature check and the installer
// hand-off need.
struct AvailableUpdate {
  std::string version;          // canonical text of the release version
  std::string current_version;  // canonical text of the running version
  std::string target;
  std::string download_url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;

  std::vector<std::pair<std::string, std::string>> headers;
  HttpOptions http;
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
  std::string pubkey;
  std::string product_name;
  std::vector<std::string> process_args;  // the program's path first
  std::function<void()> before_exit;      // the application's before-exit clean-up
};

class UpdateService {
 public:
  // No update (std::nullopt), a newer release, or an error.
  Result<std::optional<AvailableUpdate>> check_for_update() const;

 private:
  friend Result<UpdateService> make_update_service(UpdateSettings, AppFacts, std::function<void()>);
  UpdateService(UpdateSettings settings, AppFacts facts, support::Version current,
                std::function<void()> before_exit)
      : settings_(std::move(settings)),
        facts_(std::move(facts)),
        current_(std::move(current)),
        before_exit_(std::move(before_exit)) {}

  UpdateSettings settings_;
  AppFacts facts_;
  support::Version current_;
  std::function<void()> before_exit_;
};

// Fails when no endpoint is configured, the running version does not parse, or the
// program's own path (or its folder) is unknown.
Result<UpdateService> make_update_service(UpdateSettings settings, AppFacts facts,
                                          std::function<void()> before_exit);

// The release file's bytes, or an error (transfer failure, non-2xx status).
Result<std::string> download_package(const AvailableUpdate& update);

// The request address for one endpoint: the eight placeholders replaced, parsed again.
Result<std::string> request_address(const std::string& endpoint, const std::string& current_version,
                                    const AppFacts& facts);

// The running version as the request address carries it: C0 controls, DEL, '+' and bytes
// >= 0x80 as %XX.
std::string encode_version(std::string_view version);

// The platform keys tried, in order: target-arch-kind (when packaged), target-arch.
std::vector<std::string> platform_key_candidates(const AppFacts& facts);

}  // namespace zunri::update
