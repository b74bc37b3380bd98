#pragma once
// Which page may call which command. The permission data (config/permissions.json: the
// app's own manifest of allow/deny permissions and the capability that grants them) is
// resolved once into two tables keyed by the full command name: grants and refusals. A call
// is checked against them before anything runs.
//
// The tables are built while the application context is built and never change afterwards,
// so concurrent checks need no lock. Matching a URL against a URL pattern runs regular
// expressions (microseconds); a page's calls repeat the same caller URL (its origin, on the
// usual transport), so each thread remembers the pattern answers for its last few caller
// URLs. That memo is per thread and holds only answers the tables imply: still no lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/caller.h"
#include "support/glob.h"
#include "support/result.h"
#include "support/url_pattern.h"

namespace zunri::app {

// One resolved grant (or refusal): for which pages and windows a command is allowed.
struct PermissionEntry {
  CallerKind context = CallerKind::local;
  std::optional<support::UrlPattern> url_pattern;  // remote contexts only
  std::string url_pattern_text;                   // as written, for messages and tests
  std::vector<support::Glob> windows;             // matched against the calling window's label
  std::vector<support::Glob> webviews;            // matched against the calling web view's label
  std::optional<std::string> scope;
  std::size_t pattern_slot = 0;  // remote contexts: index of the pattern among the data's distinct patterns

  // Direct (unmemoized) match of the caller's kind and URL.
  bool context_matches(const Caller& caller) const;
  bool labels_match(const Caller& caller) const;
};

using PermissionTable = std::map<std::string, std::vector<PermissionEntry>, std::less<>>;

// "Command " + name + " not allowed by ACL": the answer to a refused call.
std::string not_allowed_message(std::string_view command);

class Permissions {
 public:
  // Resolves the permission data. "{serviceOrigin}" in remote URL patterns stands for
  // `service_origin`. An unknown permission, a malformed glob or URL pattern fails.
  static Result<Permissions> resolve(std::string_view permissions_json, std::string_view service_origin);

  // The decision for one call: the grant entries that match it (never empty), or the
  // refusal text. `command` is the name as sent ("buddy_hitbox", "plugin:dialog|message").
  Result<std::vector<const PermissionEntry*>> check(std::string_view command, const Caller& caller) const;

  const PermissionTable& grants() const { return grants_; }
  const PermissionTable& refusals() const { return refusals_; }

 private:
  class UrlMatches;

  PermissionTable grants_;
  PermissionTable refusals_;
  std::vector<support::UrlPattern> patterns_;  // distinct remote patterns, by slot
  uint64_t data_id_ = 0;                        // tells the per-thread memo which data it holds answers for
};

}  // namespace zunri::app
