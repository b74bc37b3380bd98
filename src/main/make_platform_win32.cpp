/*
 * Builds the Win32 backend. Unlike the GTK one, it also gets the service origin along with the
 * identifier, the test CA file and the service host.
 */
#include "main/make_platform.h"
#include "platform/win32/win32_platform.h"

namespace zunri {

Result<std::unique_ptr<platform::Platform>> make_platform(const app::Config& config) {
  return platform::win32::make_win32_platform(
      {config.identifier, config.test_ca_file, config.service_host, config.service_origin});
}

}  // namespace zunri
