#pragma once
// The matching step of glob.h: fnmatch() with FNM_NOESCAPE alone (glob_fnmatch_posix.cpp),
// and the same rules where the C library has no fnmatch (glob_fnmatch_win32.cpp).

#include <string>
#include <string_view>

namespace zunri::support {

// True when `label` matches `pattern`; a label holding a NUL byte never matches.
bool fn_match(const std::string& pattern, std::string_view label);

}  // namespace zunri::support
