#pragma once
// The update facility, registered as "updater": holds the update settings from the
// configuration, refuses an endpoint that is not https when the application starts, and
// starts the update task when the set-up step asks for it.

#include <string>
#include <string_view>

#include "app/facility.h"
#include "update/update_service.h"
#include "update/update_settings.h"

namespace zunri::update {

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

class UpdaterFacility : public app::Facility {
 public:
  // `version` and `product_name` are the configured ones.
  UpdaterFacility(UpdateSettings settings, std::string version, std::string product_name);

  std::string_view name() const override { return "updater"; }
  Status initialize(platform::Platform& platform) override;

  // Starts the update task on its own thread (the set-up step, after the tracker).
  void start_task(platform::Platform& platform) const;

  // A fresh service for one cycle, with the application's before-exit clean-up as the
  // before-exit action.
  Result<UpdateService> make_service(platform::Platform& platform) const;

  const UpdateSettings& settings() const { return settings_; }

 private:
  UpdateSettings settings_;
  std::string version_;
  std::string product_name_;
};

// Every endpoint must parse and use https.
Status check_endpoints(const std::vector<std::string>& endpoints);

}  // namespace zunri::update
