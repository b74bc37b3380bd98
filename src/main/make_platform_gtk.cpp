/*
 * Builds the GTK backend from the identifier, the test CA file and the service host; the service
 * origin is not passed.
 */
#include "main/make_platform.h"
#include "platform/gtk/gtk_platform.h"

namespace zunri {

Result<std::unique_ptr<platform::Platform>> make_platform(const app::Config& config) {
  return platform::gtk::make_gtk_platform({config.identifier, config.test_ca_file, config.service_host});
}

}  // namespace zunri
