#pragma once
// The window-state file: the whole cache as one JSON object keyed by window label, each
// value holding the ten record fields in a fixed order, pretty-printed with two-space
// indentation and no trailing newline.

#include <string>
#include <string_view>

#include "persist/window_state.h"
#include "support/result.h"

namespace zunri::persist {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

std::string serialize_window_states(const StateCache& cache);

// Every record must carry all ten fields with the right type and range (unknown members are
// skipped); any defect refuses the whole content.
Result<StateCache> parse_window_states(std::string_view text);

// Reads and parses the file at `path`; an error when it is missing, unreadable or defective.
// The file is never modified here.
Result<StateCache> load_window_state_file(const std::string& path);

// Writes the cache to `path`, creating the folder and its parents when missing. The old
// file is replaced in one step, so it always holds either the previous or the new state.
Status save_window_state_file(const std::string& path, const StateCache& cache);

}  // namespace zunri::persist
