#pragma once
// What the download, the signature check and the installer hand-off work with besides the
// release itself. Made once by the update facility from the configuration and the process
// facts, and handed to the update task, which passes it to every install.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update/http_client.h"
#include "update/update_settings.h"

namespace zunri::update {

struct InstallSettings {
  // Sent with the download; an "Accept" here replaces the default one.
  std::vector<std::pair<std::string, std::string>> headers;
  HttpOptions http;  // user agent, extra CA, time limits
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;  // passed to the installer as they stand
  std::string pubkey;                       // base64 of a Minisign public-key file
  std::string product_name;                 // names the staging folder and file
  std::vector<std::string> process_args;    // the program's path first
  std::function<void()> before_exit;        // the application's before-exit clean-up
};

// The install settings of a configuration and a process, with `before_exit` as the
// before-exit action.
InstallSettings make_install_settings(const UpdateSettings& settings, const AppFacts& facts,
                                      std::function<void()> before_exit);

}  // namespace zunri::update
