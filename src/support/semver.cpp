/*
 * Parses, prints and orders semantic versions. parse_version cuts the text at its first '+' into
 * build metadata, then cuts the rest at its first '-' into the pre-release. It reads the three
 * numbers with parse_numeric_part and the identifier lists with parse_identifiers, and prefixes
 * any error with the whole input. Ordering is layered: compare_identifier feeds
 * compare_identifier_lists, which serves both compare_precedence (build ignored) and
 * compare_build_metadata. compare_release_order chains those two, is_newer_release asks it for
 * strictly greater, and to_string rebuilds the text through append_joined.
 */
#include "support/semver.h"

#include <algorithm>

namespace zunri::support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

Result<uint64_t> parse_numeric_part(std::string_view part, std::string_view what) {
  if (part.empty()) return fail("missing " + std::string(what) + " version number");
  if (!all_digits(part)) return fail("invalid " + std::string(what) + " version number `" + std::string(part) + "`");
  // A lone 0 is allowed; "01" is refused.
  if (part.size() > 1 && part[0] == '0')
    return fail(std::string(what) + " version number `" + std::string(part) + "` has a leading zero");
  uint64_t value = 0;
  for (char c : part) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checks before multiplying: value * 10 + digit exceeds UINT64_MAX exactly when value >
    // (UINT64_MAX - digit) / 10, so 18446744073709551615 parses and 18446744073709551616 fails.
    if (value > (UINT64_MAX - digit) / 10)
      return fail(std::string(what) + " version number `" + std::string(part) + "` is too large");
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // An empty text, a trailing dot or a doubled dot all yield an empty identifier: "1.0.0-" and
    // "1.0.0-a..b" fail here.
    if (id.empty()) return fail(std::string("empty ") + what + " identifier");
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return fail(std::string("invalid character in ") + what + " identifier `" + std::string(id) + "`");
    // Leading zeros are refused only for all-digit pre-release identifiers; build metadata such as
    // "001" is kept.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id))
      return fail("numeric pre-release identifier `" + std::string(id) + "` has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Digit strings of any length by numeric value, without overflow.
std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  // Stripping zeros lets length decide first: "007" vs "10" becomes "7" vs "10", and the shorter
  // is lower; an all-zero text becomes empty, so "0" equals "000".
  const std::string_view sa = strip(a), sb = strip(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  return sa.compare(sb) <=> 0;
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

// One identifier: numeric ones by value and below alphanumeric ones, the rest as ASCII
// text. With `leading_zeros_count`, equal numeric values order by length (fewer leading
// zeros first) so that distinct texts never compare equal.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b, bool leading_zeros_count) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    const auto by_value = compare_numeric_text(a, b);
    if (by_value != 0 || !leading_zeros_count) return by_value;
    // Only reached with equal values: "1" ranks below "01".
    return a.size() <=> b.size();
  }
  if (na) return std::strong_ordering::less;
  if (nb) return std::strong_ordering::greater;
  // Plain ASCII order, so upper case ranks below lower case: "RC" < "alpha".
  return compare_text(a, b);
}

std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                              bool leading_zeros_count) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = compare_identifier(a[i], b[i], leading_zeros_count);
    if (c != 0) return c;
  }
  // When all shared identifiers are equal, the shorter list is lower, so alpha < alpha.1 and an
  // empty list ranks lowest.
  return a.size() <=> b.size();
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& ids) {
  // An empty list writes nothing, not even its '-' or '+' lead.
  if (ids.empty()) return;
  out += lead;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += '.';
    out += ids[i];
  }
}

}  // namespace

std::string Version::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_joined(out, '-', pre_release);
  append_joined(out, '+', build);
  return out;
}

std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

Result<Version> parse_version(std::string_view text) {
  const auto fail_in = [&](const std::string& why) -> Result<Version> {
    return fail("invalid version `" + std::string(text) + "`: " + why);
  };
  Version v;
  std::string_view rest = text;
  std::string_view build;
  bool has_build = false;
  // Build is cut first so that a '-' inside the metadata, as in "1.0.0+x-y", is not taken for the
  // pre-release start; the first '-' left then starts it, so "1.0.0-a-b" has the single
  // pre-release identifier "a-b".
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  std::string_view pre;
  // has_pre keeps "1.0.0-" (an empty pre-release, refused by parse_identifiers) apart from
  // "1.0.0".
  bool has_pre = false;
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  uint64_t* const parts[] = {&v.major, &v.minor, &v.patch};
  const char* const names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if (i < 2 && dot == std::string_view::npos) return fail_in("expected MAJOR.MINOR.PATCH");
    if (i == 2 && dot != std::string_view::npos) return fail_in("expected MAJOR.MINOR.PATCH");
    auto number = parse_numeric_part(rest.substr(0, dot), names[i]);
    if (!number) return fail_in(number.error());
    *parts[i] = *number;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre, true);
    if (!ids) return fail_in(ids.error());
    v.pre_release = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build, false);
    if (!ids) return fail_in(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // With leading_zeros_count false, identifiers equal in value compare equal here.
  return compare_identifier_lists(a.pre_release, b.pre_release, false);
}

std::strong_ordering compare_build_metadata(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return compare_identifier_lists(a, b, true);
}

std::strong_ordering compare_release_order(const Version& a, const Version& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  // Build metadata only breaks ties, so 1.2.0+1 is newer than 1.2.0 yet older than 1.2.1.
  return compare_build_metadata(a.build, b.build);
}

bool is_newer_release(const Version& candidate, const Version& current) {
  return compare_release_order(candidate, current) == std::strong_ordering::greater;
}

}  // namespace zunri::support
