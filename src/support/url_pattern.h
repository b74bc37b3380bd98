#pragma once
// URL patterns: "https://example.com/:section/*?*"-style patterns over the eight URL
// components, compiled to Unicode regular expressions and matched against URLs (as text,
// optionally against a base URL) or against component dictionaries. Namespace
// zunri::support. All text is UTF-8; invalid UTF-8 is read as U+FFFD.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/result.h"

namespace zunri::support {

// A pattern or an input given component by component. Absent members are "not given",
// which differs from an empty string.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  bool operator==(const UrlPatternInit& other) const = default;
};

// A URL as text, or a component dictionary.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternOptions {
  bool ignore_case = false;  // pathname, search and hash match without regard to case
};

struct UrlPatternComponentResult {
  std::string input;
  // Group name ("0", "1", ... for unnamed groups) -> captured text, in the pattern's
  // order; nullopt for an optional group that took no part in the match.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;  // as given to exec()
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

class UrlPattern {
 public:
  // Fails (like script's TypeError) on a malformed pattern, a pattern component that does
  // not canonicalize, an unusable regular expression, a bad base URL, a base URL given
  // with a dictionary, or a pattern string without protocol and without base URL.
  static Result<UrlPattern> create(const UrlPatternInput& input, const std::optional<std::string>& base_url = std::nullopt,
                                   UrlPatternOptions options = {});

  // A URL that does not parse simply does not match. Fails only when a base URL is given
  // with a dictionary input (or when matching a pathological expression runs out of budget).
  Result<bool> test(const UrlPatternInput& input, const std::optional<std::string>& base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInput& input,
                                               const std::optional<std::string>& base_url = std::nullopt) const;

  // The normalized pattern text of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  // True when any component holds a custom regular expression group, "(...)".
  bool has_regexp_groups() const;

  struct Compiled;  // the eight compiled components (private; shared by copies)

 private:
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace zunri::support
