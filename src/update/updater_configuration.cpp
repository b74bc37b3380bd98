/*
 * Maps the application's configuration onto the update facility's settings, copying the endpoints,
 * the key, the test CA, the version and the product name, and translating the install-mode text.
 */
#include "update/updater_configuration.h"

namespace zunri::update {

InstallMode install_mode_from(std::string_view text) {
  if (text == "basicUi") return InstallMode::basic_ui;
  if (text == "quiet") return InstallMode::quiet;
  // Any other text, including "passive" and an empty string, falls through to passive.
  return InstallMode::passive;
}

UpdaterConfiguration updater_configuration(const app::Config& config) {
  UpdaterConfiguration out;
  out.settings.endpoints = config.updater.endpoints;
  out.settings.pubkey = config.updater.pubkey;
  out.settings.install_mode = install_mode_from(config.updater.windows_install_mode);
  out.settings.http.extra_ca_file = config.test_ca_file;
  out.version = config.version_text;
  out.product_name = config.product_name;
  return out;
}

}  // namespace zunri::update
