#pragma once
// What the update component reads about the running process: its arguments (program path
// first) and the path of its own program file.

#include <string>
#include <vector>

#include "update/update_settings.h"

namespace zunri::update {

std::vector<std::string> process_arguments();
// Empty when it cannot be determined.
std::string executable_path();

// The application facts of this process and build, with the configured version and
// product name.
AppFacts current_app_facts(std::string version, std::string product_name);

}  // namespace zunri::update
