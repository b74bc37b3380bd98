#pragma once
// Replacing a file so that a crash, a kill or a full disk at any moment leaves either the
// old or the new content, never a truncated mix.

#include <string>
#include <string_view>

#include "support/result.h"

namespace zunri::persist {

// Writes `content` to a new temporary file beside `path`, flushes it to disk and renames it
// over `path`. On failure the temporary file is removed and `path` is left as it was.
Status replace_file_atomically(const std::string& path, std::string_view content);

}  // namespace zunri::persist
