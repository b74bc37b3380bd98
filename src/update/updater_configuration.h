#pragma once
// The update facility's configuration, taken from the application's configuration.

#include "app/config.h"
#include "update/updater_facility.h"

namespace zunri::update {

// Endpoints, public key and install mode from the `updater` settings; the version and the
// product name; the test CA (test builds only) for the HTTP client.
UpdaterConfiguration updater_configuration(const app::Config& config);

// "basicUi", "quiet", "passive" (anything else: passive, the configured value).
InstallMode install_mode_from(std::string_view text);

}  // namespace zunri::update
