#pragma once
// The application facts the update component works from: this build's and this process's.

#include <string>
#include <vector>

#include "update/update_settings.h"

namespace zunri::update {

// The application facts of this process and build, with the configured version and
// product name.
AppFacts current_app_facts(std::string version, std::string product_name);

}  // namespace zunri::update
