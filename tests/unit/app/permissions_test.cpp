/*
 * Tests Permissions::resolve and check against the shipped permission data and against small
 * inline data sets. resolve expands the data for one service origin into grant and refusal lists
 * per command, putting the origin into the remote URL patterns. check takes a command name and a
 * Caller; it returns the matching grant entries or fails with the fixed "not allowed by ACL" text.
 * The shipped data is resolved once and shared by every test. Answers therefore must not depend on
 * call order or on other Permissions objects used in between.
 */
#include "app/permissions.h"

#include <gtest/gtest.h>

#include "app/app_context.h"

namespace zunri::app {
namespace {

constexpr const char* kOrigin = "https://localhost:8443";
// The four commands the shipped data grants. Every other name, facility commands included, is
// expected to be refused.
const char* const kOwnCommands[] = {"buddy_drag", "buddy_hitbox", "buddy_show", "open_main"};

// Resolved once, in a function-local static that is initialized on first use. If resolution fails,
// the failure is recorded and an empty Permissions is used, so later tests fail on their own
// checks instead of crashing.
const Permissions& shipped_permissions() {
  static const Permissions permissions = [] {
    auto resolved = Permissions::resolve(compiled_app_inputs().permissions_json, kOrigin);
    EXPECT_TRUE(resolved.ok()) << resolved.error();
    return resolved.ok() ? std::move(*resolved) : Permissions{};
  }();
  return permissions;
}

// Each own command has three entries in a fixed order: local with no URL pattern, then remote with
// the path pattern, then remote with the query pattern. All three are for windows main and buddy,
// with no webview list and no scope.
TEST(Permissions, ShippedDataResolvesToThreeGrantsPerOwnCommandAndNoRefusals) {
  const Permissions& permissions = shipped_permissions();
  EXPECT_TRUE(permissions.refusals().empty());
  ASSERT_EQ(permissions.grants().size(), 4u);
  for (const char* command : kOwnCommands) {
    SCOPED_TRACE(command);
    const auto it = permissions.grants().find(command);
    ASSERT_NE(it, permissions.grants().end());
    const auto& entries = it->second;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].context, CallerKind::local);
    EXPECT_FALSE(entries[0].url_pattern.has_value());
    EXPECT_EQ(entries[1].context, CallerKind::remote);
    EXPECT_EQ(entries[1].url_pattern_text, "https://localhost:8443/*");
    EXPECT_EQ(entries[2].context, CallerKind::remote);
    EXPECT_EQ(entries[2].url_pattern_text, "https://localhost:8443/*?*");
    for (const auto& entry : entries) {
      ASSERT_EQ(entry.windows.size(), 2u);
      EXPECT_EQ(entry.windows[0].pattern(), "main");
      EXPECT_EQ(entry.windows[1].pattern(), "buddy");
      EXPECT_TRUE(entry.webviews.empty());
      EXPECT_FALSE(entry.scope.has_value());
    }
  }
}

// One expectation for check. The window label is passed as both the window label and the webview
// label.
struct CheckCase {
  const char* what;
  const char* window;
  const char* url;
  CallerKind kind;
  bool allowed;
};

TEST(Permissions, OwnCommandsAreAllowedOnlyForServicePagesAndTheBuiltInPageInBothWindows) {
  const CheckCase cases[] = {
      {"origin form in main", "main", "https://localhost:8443", CallerKind::remote, true},
      {"origin form in buddy", "buddy", "https://localhost:8443", CallerKind::remote, true},
      {"web app in main", "main", "https://localhost:8443/web/", CallerKind::remote, true},
      {"web app in buddy", "buddy", "https://localhost:8443/web/", CallerKind::remote, true},
      {"buddy page in buddy", "buddy", "https://localhost:8443/web/?buddy=desktop", CallerKind::remote, true},
      {"buddy page in main", "main", "https://localhost:8443/web/?buddy=desktop", CallerKind::remote, true},
      {"other path on the origin", "main", "https://localhost:8443/account/settings", CallerKind::remote, true},
      {"built-in page in main", "main", "zunri://localhost", CallerKind::local, true},
      {"built-in page in buddy", "buddy", "zunri://localhost/index.html", CallerKind::local, true},
      {"built-in page in another window", "settings", "zunri://localhost", CallerKind::local, false},
      {"www host", "main", "https://www.localhost:8443/web/", CallerKind::remote, false},
      {"www host, origin form", "main", "https://www.localhost:8443", CallerKind::remote, false},
      {"plain http", "main", "http://localhost:8443/web/", CallerKind::remote, false},
      {"plain http, origin form", "buddy", "http://localhost:8443", CallerKind::remote, false},
      {"other port", "main", "https://localhost:9443/web/", CallerKind::remote, false},
      {"default port", "main", "https://localhost/web/", CallerKind::remote, false},
      {"other host", "main", "https://example.com/web/", CallerKind::remote, false},
      {"host as a prefix", "main", "https://localhost.example.com:8443/web/", CallerKind::remote, false},
      {"other window label", "settings", "https://localhost:8443/web/", CallerKind::remote, false},
      {"label in other case", "Main", "https://localhost:8443/web/", CallerKind::remote, false},
      {"label with suffix", "buddy2", "https://localhost:8443/web/", CallerKind::remote, false},
      {"empty label", "", "https://localhost:8443/web/", CallerKind::remote, false},
      {"remote caller without URL", "main", "", CallerKind::remote, false},
      {"remote caller with unparsable URL", "main", "not a url", CallerKind::remote, false},
  };
  // Every case runs for each of the four commands, since all four share the same grants.
  for (const char* command : kOwnCommands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.what);
      const Caller caller{c.window, c.window, c.url, c.kind};
      auto decision = shipped_permissions().check(command, caller);
      ASSERT_EQ(decision.ok(), c.allowed) << (decision.ok() ? "allowed" : decision.error());
      if (decision.ok()) {
        // An allowed decision carries the entries that matched, and that list is expected to be
        // non-empty.
        EXPECT_FALSE(decision->empty());
      } else {
        // A refusal uses one fixed text for every reason, whether the cause is window, URL, kind
        // or command.
        EXPECT_EQ(decision.error(), std::string("Command ") + command + " not allowed by ACL");
      }
    }
  }
}

// check keeps only entries whose context kind equals the caller's. A local call to buddy_show
// keeps just the local entry, and a remote call keeps only remote entries.
TEST(Permissions, KeptEntriesAreThoseWhoseContextMatches) {
  const Permissions& permissions = shipped_permissions();
  auto local = permissions.check("buddy_show", Caller{"main", "main", "zunri://localhost", CallerKind::local});
  ASSERT_TRUE(local.ok());
  ASSERT_EQ(local->size(), 1u);
  EXPECT_EQ(local->front()->context, CallerKind::local);

  auto buddy = permissions.check("buddy_hitbox",
                                 Caller{"buddy", "buddy", "https://localhost:8443/web/?buddy=desktop", CallerKind::remote});
  ASSERT_TRUE(buddy.ok());
  bool query_pattern_kept = false;
  for (const auto* entry : *buddy) {
    EXPECT_EQ(entry->context, CallerKind::remote);
    query_pattern_kept |= entry->url_pattern_text == "https://localhost:8443/*?*";
  }
  EXPECT_TRUE(query_pattern_kept);
}

// The shipped data grants nothing to facility commands of the form "plugin:name|command". It also
// grants nothing to near-miss spellings, case variants, permission identifiers used as commands,
// the app manifest name with a plugin prefix, or the empty name. All of these are refused for
// every caller, local or remote.
TEST(Permissions, FacilityAndUnknownCommandsAreRefusedEverywhere) {
  const char* const commands[] = {"plugin:opener|open_url", "plugin:dialog|message", "plugin:window-state|restore_state",
                                  "plugin:window-state|save_window_state", "plugin:updater|check",
                                  "plugin:event|listen", "plugin:window|start_dragging", "buddy_dance", "Buddy_hitbox",
                                  "buddy-hitbox", "allow-buddy-hitbox", "plugin:__app-acl__|buddy_hitbox", ""};
  const Caller callers[] = {
      {"main", "main", "https://localhost:8443/web/", CallerKind::remote},
      {"buddy", "buddy", "https://localhost:8443/web/?buddy=desktop", CallerKind::remote},
      {"main", "main", "zunri://localhost", CallerKind::local},
      {"buddy", "buddy", "zunri://localhost", CallerKind::local},
  };
  for (const char* command : commands) {
    for (const auto& caller : callers) {
      SCOPED_TRACE(std::string(command) + " in " + std::string(caller.window_label));
      auto decision = shipped_permissions().check(command, caller);
      ASSERT_FALSE(decision.ok());
      EXPECT_EQ(decision.error(), std::string("Command ") + command + " not allowed by ACL");
    }
  }
}

// Pattern answers are remembered per thread for recent caller URLs; the decisions must stay
// the patterns' answers, across evictions and across permission data of other origins.
TEST(Permissions, RememberedAnswersAgreeWithThePatterns) {
  auto other = Permissions::resolve(compiled_app_inputs().permissions_json, "https://www.localhost:8443");
  ASSERT_TRUE(other.ok()) << other.error();
  struct Case {
    const char* url;
    bool allowed_for_service;  // the shipped data, for https://localhost:8443
    bool allowed_for_www;      // the same data, for https://www.localhost:8443
  };
  const Case cases[] = {
      {"https://localhost:8443", true, false},
      {"https://localhost:8443/web/", true, false},
      {"https://www.localhost:8443", false, true},
      {"http://localhost:8443/web/", false, false},
      {"https://localhost:8443/x?y#z", true, false},
      {"https://localhost:9443", false, false},
      {"https://www.localhost:8443/web/?buddy=desktop", false, true},
  };
  // Three rounds repeat every URL. Answers given after earlier lookups of the same URL must match
  // the first round, and so must the answers from each object in turn.
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.url) + " round " + std::to_string(round));
      const Caller caller{"main", "main", c.url, CallerKind::remote};
      EXPECT_EQ(shipped_permissions().check("open_main", caller).ok(), c.allowed_for_service);
      EXPECT_EQ(other->check("open_main", caller).ok(), c.allowed_for_www);
    }
  }
}

// Tests compare whole error strings against this format, so the exact wording matters.
TEST(Permissions, RefusalTextIsExact) {
  EXPECT_EQ(not_allowed_message("plugin:opener|open_url"), "Command plugin:opener|open_url not allowed by ACL");
  EXPECT_EQ(not_allowed_message("buddy_hitbox"), "Command buddy_hitbox not allowed by ACL");
}

// Data of the same shape as the shipped file, for rules the shipped data does not exercise.
constexpr const char* kDenyAndAllow = R"({
  "manifests": {"__app-acl__": {"default": null, "permissions": [
    {"identifier": "allow-ping", "allow": ["ping"], "deny": []},
    {"identifier": "deny-ping", "allow": [], "deny": ["ping"]}]},
    "dialog": {"permissions": [{"identifier": "allow-message", "allow": ["message"], "deny": []}]}},
  "capabilities": [
    {"windows": ["main"], "webviews": [], "local": true, "remote": [], "permissions": ["allow-ping", "dialog:allow-message"]},
    {"windows": ["other"], "webviews": ["panel-*"], "local": false, "remote": ["{serviceOrigin}/*"],
     "permissions": ["allow-ping"]},
    {"windows": ["never"], "webviews": [], "local": false, "remote": ["https://blocked.example/*"],
     "permissions": ["deny-ping"]}]})";

TEST(Permissions, RefusalMatchingTheContextWinsWhateverTheWindow) {
  auto permissions = Permissions::resolve(kDenyAndAllow, "https://app.example");
  ASSERT_TRUE(permissions.ok()) << permissions.error();
  // Refused: the refusal's context matches, although its window pattern does not.
  auto blocked = permissions->check("ping", Caller{"main", "main", "https://blocked.example/x", CallerKind::remote});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Command ping not allowed by ACL");
  // Allowed elsewhere by the grants.
  EXPECT_TRUE(permissions->check("ping", Caller{"main", "main", "zunri://localhost", CallerKind::local}).ok());
  // Window "x" matches no capability's windows, yet the call is allowed because the webview label
  // panel-left matches panel-*.
  EXPECT_TRUE(
      permissions->check("ping", Caller{"x", "panel-left", "https://app.example/web/", CallerKind::remote}).ok());
  // "panels" has no hyphen after "panel", so the glob panel-* does not match it and no capability
  // grants the call.
  EXPECT_FALSE(
      permissions->check("ping", Caller{"x", "panels", "https://app.example/web/", CallerKind::remote}).ok());
  // A facility's permission is keyed by its full command name.
  EXPECT_TRUE(permissions->check("plugin:dialog|message", Caller{"main", "main", "", CallerKind::local}).ok());
  // The bare command name without the plugin prefix matches nothing.
  EXPECT_FALSE(permissions->check("message", Caller{"main", "main", "", CallerKind::local}).ok());
}

// Resolution fails with a message for each of these: a permission identifier that is not declared,
// a prefix naming a manifest that does not exist, a window glob left open, a remote pattern that
// does not parse after substitution, a capability without `local`, and an identifier declared
// twice in one manifest.
TEST(Permissions, DefectiveDataFailsWithAMessage) {
  struct Case {
    const char* what;
    std::string json;
    const char* message_part;
  };
  // head opens a valid document with one permission, allow-x, and leaves the capabilities array
  // open for each case to close.
  const std::string head = R"({"manifests": {"__app-acl__": {"permissions": [{"identifier": "allow-x", "allow": ["x"], "deny": []}]}},
    "capabilities": [)";
  const Case cases[] = {
      {"not JSON", "{", "parse error"},
      {"duplicate key", R"({"manifests": {}, "manifests": {}})", "duplicate key `manifests`"},
      {"unknown permission",
       head + R"({"windows": ["main"], "webviews": [], "local": true, "remote": [], "permissions": ["allow-y"]}]})",
       "unknown permission `allow-y`"},
      {"unknown manifest",
       head + R"({"windows": ["main"], "webviews": [], "local": true, "remote": [], "permissions": ["dialog:allow-x"]}]})",
       "unknown permission `dialog:allow-x`"},
      {"bad glob",
       head + R"({"windows": ["ma[in"], "webviews": [], "local": true, "remote": [], "permissions": ["allow-x"]}]})",
       "unclosed"},
      {"bad URL pattern",
       head + R"({"windows": ["main"], "webviews": [], "local": false, "remote": ["{serviceOrigin}/(("],
                  "permissions": ["allow-x"]}]})",
       "does not parse"},
      {"missing local",
       head + R"({"windows": ["main"], "webviews": [], "remote": [], "permissions": ["allow-x"]}]})", "`local`"},
      {"duplicate permission",
       R"({"manifests": {"__app-acl__": {"permissions": [{"identifier": "a", "allow": [], "deny": []},
           {"identifier": "a", "allow": [], "deny": []}]}}, "capabilities": []})",
       "appears twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto permissions = Permissions::resolve(c.json, "https://app.example");
    ASSERT_FALSE(permissions.ok());
    EXPECT_NE(permissions.error().find(c.message_part), std::string::npos) << permissions.error();
  }
}

}  // namespace
}  // namespace zunri::app
