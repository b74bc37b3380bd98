#pragma once
// Hands a verified release to its installer: recognises the package, stages it in a new
// folder, runs the before-exit action, starts the installer and ends the process.

#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "support/result.h"
#include "update/install_settings.h"
#include "update/installer_command.h"
#include "update/release_choice.h"

namespace zunri::update {

enum class PackageFormat { zip, setup_executable, windows_installer };

// The package kind by its first bytes; std::nullopt for anything else.
std::optional<PackageFormat> detect_package_format(std::string_view bytes);

// Everything `install_package` does except ending the process: returns success once the
// installer has been started.
Status stage_and_launch(platform::Platform& platform, const InstallSettings& settings,
                        const AvailableUpdate& update, std::string_view bytes);

// Returns only with an error; on success the process ends with exit code 0.
Status install_package(platform::Platform& platform, const InstallSettings& settings,
                       const AvailableUpdate& update, std::string_view bytes);

// Download, verification and installation, stopping at the first error. Returns only with
// an error; on success the process has ended.
Status fetch_and_install(platform::Platform& platform, const InstallSettings& settings,
                         const AvailableUpdate& update);

}  // namespace zunri::update
