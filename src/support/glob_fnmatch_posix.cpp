/*
 * Passes fnmatch a NUL-terminated copy of the label, after rejecting any label that holds a NUL
 * byte.
 */
#include <fnmatch.h>

#include "support/glob_fnmatch.h"

namespace zunri::support {

bool fn_match(const std::string& pattern, std::string_view label) {
  if (label.find('\0') != std::string_view::npos) return false;
  const std::string text(label);
  return fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE) == 0;
}

}  // namespace zunri::support
