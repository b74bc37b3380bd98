/*
 * Looks for the package manager's marker file in the running program's folder and builds the
 * standard-error line that is written in place of starting the update task when the marker is
 * there.
 */
#include "update/system_package.h"

#include <filesystem>
#include <system_error>

namespace zunri::update {

std::optional<std::string> system_package_marker(const std::string& executable_path) {
  if (executable_path.empty()) return std::nullopt;
  const std::filesystem::path program(executable_path);
  if (!program.has_parent_path()) return std::nullopt;
  const std::filesystem::path marker = program.parent_path() / std::string(kSystemPackageMarker);
  std::error_code error;
  // The error_code overload does not throw, so a missing or unreadable folder counts as no marker.
  if (!std::filesystem::is_regular_file(marker, error)) return std::nullopt;
  return marker.string();
}

std::string self_updates_off_message(const std::string& marker_path) {
  return "Zunri: installed by the system's package manager (" + marker_path +
         "): self-updates are off; the package manager updates this program";
}

}  // namespace zunri::update
