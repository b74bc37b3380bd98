#include "update/updater_facility.h"

#include "support/url.h"
#include "update/process_facts.h"
#include "update/update_task.h"

namespace zunri::update {

Status check_endpoints(const std::vector<std::string>& endpoints) {
  for (const auto& endpoint : endpoints) {
    auto url = support::parse(endpoint);
    if (!url || url->scheme != "https") return fail(std::string(kInsecureEndpoint));
  }
  return {};
}

UpdaterFacility::UpdaterFacility(UpdateSettings settings, std::string version, std::string product_name)
    : settings_(std::move(settings)), version_(std::move(version)), product_name_(std::move(product_name)) {}

Status UpdaterFacility::initialize(platform::Platform&) { return check_endpoints(settings_.endpoints); }

Result<UpdateService> UpdaterFacility::make_service(platform::Platform& platform) const {
  return make_update_service(settings_, current_app_facts(version_, product_name_),
                             [&platform] { platform.cleanup_before_exit(); });
}

void UpdaterFacility::start_task(platform::Platform& platform) const {
  start_update_task(platform, [this, &platform] { return make_service(platform); });
}

}  // namespace zunri::update
