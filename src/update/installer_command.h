#pragma once
// The command line handed to a release's installer: which program starts and the one
// parameter text it gets, for each package kind and install mode.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_settings.h"

namespace zunri::update {

enum class InstallerKind { setup_executable, windows_installer };

struct InstallerCommand {
  std::string program;
  std::string parameters;
};

// Windows command-line quoting for the setup executable's arguments; "/" is a reason to
// quote as well.
std::string escape_rule_a(std::string_view argument);
// Quoting of one argument inside the Windows Installer's launch-arguments property.
std::string escape_rule_b(std::string_view argument);

// `arguments` are the program's own arguments after its path; `system_root` is the
// SYSTEMROOT environment value, if set.
InstallerCommand installer_command(InstallerKind kind, const std::string& staged_path, InstallMode mode,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& installer_args,
                                   const std::optional<std::string>& system_root);

}  // namespace zunri::update
