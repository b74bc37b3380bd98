#pragma once
// A copy installed by the system's package manager (the .deb) carries a marker file beside the
// program: the package manager updates that copy, so the shell offers no self-updates there.

#include <optional>
#include <string>
#include <string_view>

namespace zunri::update {

// The marker's file name, in the program's folder.
inline constexpr std::string_view kSystemPackageMarker = "system-package";

// The marker's path when a marker lies beside the program at `executable_path`; std::nullopt
// when it does not, or when the program's path is unknown.
std::optional<std::string> system_package_marker(const std::string& executable_path);

// The line the shell writes to standard error instead of starting the update task.
std::string self_updates_off_message(const std::string& marker_path);

}  // namespace zunri::update
