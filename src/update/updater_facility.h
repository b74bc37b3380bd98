#pragma once
// The update facility, registered as "updater": holds the update settings from the
// configuration, refuses an endpoint that is not https when the application starts, and
// starts the update task when the set-up step asks for it.

#include <string>
#include <string_view>

#include "app/facility.h"
#include "update/install_settings.h"
#include "update/update_service.h"
#include "update/update_settings.h"

namespace zunri::update {

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// What the facility takes from the configuration.
struct UpdaterConfiguration {
  UpdateSettings settings;
  std::string version;       // the configured version
  std::string product_name;  // the configured product name
};

class UpdaterFacility : public app::Facility {
 public:
  explicit UpdaterFacility(UpdaterConfiguration configuration);

  std::string_view name() const override { return "updater"; }
  // Refuses an endpoint that is not https.
  Status initialize(platform::Platform& platform) override;

  // Starts the update task on its own thread (the set-up step, after the buddy's click-through), unless the
  // system's package manager installed this copy: then it says so on standard error instead.
  void start_task(platform::Platform& platform) const;

  // A fresh service for one cycle.
  Result<UpdateService> make_service() const;

  // What every install works with, made once for the task: the configured transfer and
  // installer settings, the process facts, and the application's before-exit clean-up as the
  // before-exit action.
  InstallSettings install_settings(platform::Platform& platform) const;

  const UpdaterConfiguration& configuration() const { return configuration_; }

 private:
  UpdaterConfiguration configuration_;
};

// Every endpoint must parse and use https.
Status check_endpoints(const std::vector<std::string>& endpoints);

}  // namespace zunri::update
