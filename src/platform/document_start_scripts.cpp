// Document-start scripts in the order added.

#include "platform/document_start_scripts.h"

namespace zunri::platform {

void DocumentStartScripts::add(std::string script) {
  // The script is moved into the closure once, and each call returns a copy of it.
  makers_.push_back([script = std::move(script)](const std::string&) { return script; });
}

void DocumentStartScripts::add_for_window(MakeScript make_script) {
  makers_.push_back(std::move(make_script));
}

std::vector<std::string> DocumentStartScripts::for_window(const std::string& label) const {
  std::vector<std::string> scripts;
  scripts.reserve(makers_.size());
  // Each maker runs again for every web view, in the order added, so a per-window maker sees each
  // label.
  for (const auto& make : makers_) scripts.push_back(make(label));
  return scripts;
}

}  // namespace zunri::platform
