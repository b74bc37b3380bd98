#pragma once
// A backend's windows, keyed by label: the record of each window the backend made, and the
// one error for a label with no window. UI thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zunri::platform {

// What every request and query naming a label with no window answers.
inline Error not_found(std::string_view label) {
  return fail("window not found: " + std::string(label));
}

template <class Window>
class WindowTable {
 public:
  using Records = std::map<std::string, std::unique_ptr<Window>, std::less<>>;

  Window* find(std::string_view label) const {
    auto it = records_.find(label);
    return it == records_.end() ? nullptr : it->second.get();
  }
  bool empty() const { return records_.empty(); }
  std::vector<std::string> labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, record] : records_) labels.push_back(label);
    return labels;
  }
  void emplace(std::string label, std::unique_ptr<Window> record) {
    records_.emplace(std::move(label), std::move(record));
  }
  // Removes `record`, filed under `label`; false when the label names another record or none
  // (a window destroyed while it was being created was never filed).
  bool erase(std::string_view label, const Window* record) {
    auto it = records_.find(label);
    if (it == records_.end() || it->second.get() != record) return false;
    records_.erase(it);
    return true;
  }

  typename Records::const_iterator begin() const { return records_.begin(); }
  typename Records::const_iterator end() const { return records_.end(); }

 private:
  Records records_;
};

}  // namespace zunri::platform
