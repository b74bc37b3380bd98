// Reads arbitrary bytes as the window-state file. A file that loads must write back to text
// that loads again to the very same records (what the next start reads is what was saved).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "persist/window_state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cache = zunri::persist::parse_window_states(text);
  if (!cache) return 0;
  const std::string written = zunri::persist::serialize_window_states(*cache);
  const auto again = zunri::persist::parse_window_states(written);
  if (!again) {
    std::fprintf(stderr, "written state does not load again: %s\n%s\n", again.error().c_str(),
                 written.c_str());
    std::abort();
  }
  if (*again != *cache) {
    std::fprintf(stderr, "written state loads to other records:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
