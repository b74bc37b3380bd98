#pragma once
// The service addresses the windows load, made once from the service origin.

#include <string_view>

#include "support/result.h"
#include "support/url.h"

namespace zunri::desktop {

struct ServiceAddresses {
  support::Url origin;
  support::Url main_page;   // origin + "/web/"
  support::Url buddy_page;  // origin + "/web/?buddy=desktop"
};

// Fails only for an origin that is not an absolute URL (a defect of the build settings).
Result<ServiceAddresses> service_addresses(std::string_view service_origin);

}  // namespace zunri::desktop
