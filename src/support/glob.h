#pragma once
// Glob patterns for window and web-view labels ("main", "buddy", "settings-*").
//
// Matching is the C library's fnmatch() with these choices, because labels are flat names,
// not file paths:
//   - no FNM_PATHNAME: '/' is an ordinary label character, and '*' and '?' match it;
//   - no FNM_PERIOD: a leading '.' needs no explicit match;
//   - FNM_NOESCAPE: '\' is an ordinary character; a metacharacter is written literally
//     inside brackets ("[*]");
//   - case-sensitive, byte-wise (labels are ASCII).
// '*' matches any run of characters (also empty), '?' one character, "[a-z]" / "[!a-z]"
// one character of / not of a set. A pattern without metacharacters matches exactly its own
// text. Labels or patterns containing a NUL byte never match (fnmatch would stop there).

#include <string>
#include <string_view>
#include <utility>

#include "support/result.h"

namespace zunri::support {

class Glob {
 public:
  // Fails for an empty pattern, a NUL byte or an unterminated '[' set.
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& pattern() const { return pattern_; }

 private:
  explicit Glob(std::string pattern, bool literal) : pattern_(std::move(pattern)), literal_(literal) {}

  std::string pattern_;
  bool literal_;  // no metacharacters: a plain comparison gives the same answer, faster
};

// One-off match of `label` against `pattern` with the rules above (an invalid pattern
// matches nothing).
bool glob_match(std::string_view pattern, std::string_view label);

}  // namespace zunri::support
