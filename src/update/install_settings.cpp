/*
 * Copies the download, install-mode, installer-argument and key fields of the update
 * configuration, and the product name and arguments of the process, into one InstallSettings,
 * moving the caller's before-exit action into it.
 */
#include "update/install_settings.h"

namespace zunri::update {

InstallSettings make_install_settings(const UpdateSettings& settings, const AppFacts& facts,
                                      std::function<void()> before_exit) {
  InstallSettings install;
  install.headers = settings.headers;
  install.http = settings.http;
  install.install_mode = settings.install_mode;
  install.installer_args = settings.installer_args;
  install.pubkey = settings.pubkey;
  install.product_name = facts.product_name;
  install.process_args = facts.process_args;
  install.before_exit = std::move(before_exit);
  return install;
}

}  // namespace zunri::update
