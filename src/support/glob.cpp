/*
 * Validates a pattern once in Glob::compile: an empty pattern, a NUL byte or an unclosed set is
 * rejected. A valid pattern without '*', '?' or '[' is marked literal and compared directly, and
 * any other goes to fn_match. glob_match compiles and matches in one call, so a rejected pattern
 * matches nothing.
 */
#include "support/glob.h"

#include <utility>

#include "support/glob_fnmatch.h"

namespace zunri::support {
namespace {

bool has_metacharacters(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

// Every '[' must open a set that is closed by a later ']'. A ']' right after "[" or "[!"
// belongs to the set, as in fnmatch.
bool sets_are_closed(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '[') continue;
    std::size_t j = i + 1;
    if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) ++j;
    // Example: in "[]a]" the ']' just after '[' is a set member, so the scan goes on to the ']' at
    // the end.
    if (j < pattern.size() && pattern[j] == ']') ++j;
    while (j < pattern.size() && pattern[j] != ']') ++j;
    if (j >= pattern.size()) return false;
    i = j;
  }
  return true;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  if (pattern.empty()) return fail("empty glob pattern");
  if (pattern.find('\0') != std::string_view::npos) return fail("glob pattern contains a NUL byte");
  if (!sets_are_closed(pattern))
    return fail("glob pattern `" + std::string(pattern) + "` has an unclosed `[`");
  return Glob(std::string(pattern), !has_metacharacters(pattern));
}

bool Glob::matches(std::string_view label) const {
  if (literal_) return label == pattern_;
  return fn_match(pattern_, label);
}

bool glob_match(std::string_view pattern, std::string_view label) {
  auto glob = Glob::compile(pattern);
  return glob.ok() && glob->matches(label);
}

}  // namespace zunri::support
