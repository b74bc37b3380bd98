#pragma once
// Semantic Versioning 2.0.0: strict parsing ("1.2.3-rc.1+build.5", no "v" prefix, no
// whitespace, no leading zeros in numeric parts), canonical text, precedence, and the
// stricter release order the update check uses, in which build metadata also counts.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zunri::support {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
  std::vector<std::string> build;        // dot-separated identifiers after '+'

  // "1.2.3", "1.2.3-rc.1", "1.2.3-rc.1+build.5".
  std::string to_string() const;

  bool operator==(const Version&) const = default;  // field-wise: build metadata counts
};

Result<Version> parse_version(std::string_view text);

// Removes every leading 'v' ("vv1.2.0" -> "1.2.0"): release texts may carry them, versions
// may not.
std::string_view strip_leading_v(std::string_view text);

// Precedence: major, minor, patch numerically; then a release ranks above its
// pre-releases; pre-release identifiers compare one by one (numeric ones by value and
// below alphanumeric ones, alphanumeric ones as ASCII text; a shorter prefix list ranks
// lower). Build metadata is ignored: 1.0.0+a and 1.0.0+b are equivalent.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

// Orders build-metadata lists: identifier by identifier, numeric ones by value (equal
// values: fewer leading zeros first), numeric below alphanumeric, alphanumeric as ASCII
// text; a list that is a prefix of the other ranks lower, so no metadata ranks lowest.
std::strong_ordering compare_build_metadata(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The release order of the update check: precedence first, then build metadata, so
// 1.2.0+2 is newer than 1.2.0+1 and than 1.2.0.
std::strong_ordering compare_release_order(const Version& a, const Version& b);

// True when `candidate` is strictly newer than `current` in the release order (a downgrade
// or the same version is never newer).
bool is_newer_release(const Version& candidate, const Version& current);

}  // namespace zunri::support
