/*
 * Connects the configuration to the update task. initialize refuses endpoints that are not https,
 * and start_task either reports a package-manager install or starts the detached task.
 * make_service and install_settings both recompute the process facts from the stored configuration
 * each time they are called.
 */
#include "update/updater_facility.h"

#include <cstdio>

#include "platform/process_info.h"
#include "support/url.h"
#include "update/process_facts.h"
#include "update/staging_cleanup.h"
#include "update/system_package.h"
#include "update/update_task.h"

namespace zunri::update {

Status check_endpoints(const std::vector<std::string>& endpoints) {
  for (const auto& endpoint : endpoints) {
    auto url = support::parse(endpoint);
    // Stops at the first endpoint that does not parse or has another scheme; an empty list passes
    // here and is refused later, by make_update_service.
    if (!url || url->scheme != "https") return fail(std::string(kInsecureEndpoint));
  }
  return {};
}

UpdaterFacility::UpdaterFacility(UpdaterConfiguration configuration)
    : configuration_(std::move(configuration)) {}

Status UpdaterFacility::initialize(platform::Platform&) {
  return check_endpoints(configuration_.settings.endpoints);
}

Result<UpdateService> UpdaterFacility::make_service() const {
  return make_update_service(configuration_.settings,
                             current_app_facts(configuration_.version, configuration_.product_name));
}

InstallSettings UpdaterFacility::install_settings(platform::Platform& platform) const {
  return make_install_settings(configuration_.settings,
                               current_app_facts(configuration_.version, configuration_.product_name),
                               [&platform] { platform.cleanup_before_exit(); });
}

void UpdaterFacility::start_task(platform::Platform& platform) const {
  if (auto marker = system_package_marker(platform::executable_path())) {
    std::fprintf(stderr, "%s\n", self_updates_off_message(*marker).c_str());
    return;
  }
  // The factory captures `this` and runs once per cycle on the detached thread, so the facility
  // must outlive that thread.
  start_update_task(
      platform, [this] { return make_service(); }, install_settings(platform),
      [this, &platform] {
        // Earlier updates' staging folders (their installers have long ended) go now.
        if (auto temp = platform.temp_dir()) {
          // The current time is passed in as the reference point for judging which staging folders
          // are leftovers.
          remove_leftover_staging_folders(*temp, configuration_.product_name,
                                          std::chrono::system_clock::now());
        }
      });
}

}  // namespace zunri::update
