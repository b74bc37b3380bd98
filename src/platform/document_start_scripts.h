#pragma once
// The document-start scripts of a backend: plain scripts and per-window ones, kept in the
// order added, made for each web view when it is created. UI thread only.

#include <functional>
#include <string>
#include <vector>

namespace zunri::platform {

class DocumentStartScripts {
 public:
  using MakeScript = std::function<std::string(const std::string& window_label)>;

  void add(std::string script);
  void add_for_window(MakeScript make_script);
  // The scripts for the web view of window `label`, in the order added.
  std::vector<std::string> for_window(const std::string& label) const;

 private:
  std::vector<MakeScript> makers_;  // a plain script is a maker that ignores the label
};

}  // namespace zunri::platform
