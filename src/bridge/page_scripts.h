#pragma once
// The scripts placed in every top-level document, in order: shell flag and bridge object,
// window metadata, bridge core, transport (with the invoke key), facility scripts (path
// constants, link clicks, dialogs, drag regions, then the registered facilities' own), and
// the global API objects.

#include <string>
#include <string_view>
#include <vector>

namespace zunri::bridge {

struct PageScriptSettings {
  std::string invoke_key;
  std::string ipc_url;          // where the transport posts calls ("<scheme>://localhost/")
  std::string message_channel;  // the host message channel's name
  std::vector<std::string> facility_scripts;
};

// The whole document-start script for a web view of the window labelled `window_label`.
std::string document_script(const PageScriptSettings& settings, std::string_view window_label);

}  // namespace zunri::bridge
