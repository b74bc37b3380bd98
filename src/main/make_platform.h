#pragma once
// The platform backend of this build (GTK on Linux, Win32 on Windows), made from the
// configuration: the identifier names its data folder; test builds trust one extra CA for
// the service host.

#include <memory>

#include "app/config.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri {

Result<std::unique_ptr<platform::Platform>> make_platform(const app::Config& config);

}  // namespace zunri
