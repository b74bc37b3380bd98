/*
 * Tests Dispatcher's order of work: first the invoke key, then the permission check, then the
 * command's owner. An owner is either the own-command handler or a facility reached as
 * "plugin:name|command". Fixture builds the Dispatcher from callbacks that log each permission
 * check and each own command handled. TestFacility logs the commands it is given. Also covers
 * split_facility_command and caller_kind, whose local-or-remote answer the permission check
 * receives.
 */
#include "bridge/dispatch.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::bridge {
namespace {

using nlohmann::json;

// The key every Dispatcher here is built with, and the key call() sends by default.
constexpr const char* kKey = "0123456789abcdefghij";

// A facility that knows one command, "known".
class TestFacility : public app::Facility {
 public:
  // targets.facility matches this name, so "plugin:opener|..." reaches handle_command.
  std::string_view name() const override { return "opener"; }
  // Returns nullopt for any command but "known"; the dispatcher then answers "Command <name> not
  // found".
  std::optional<app::CommandResult> handle_command(std::string_view command, const app::CommandContext&,
                                                   const app::InvokeBody&) override {
    calls.emplace_back(command);
    if (command == "known") return app::CommandResult(json("facility ran"));
    return std::nullopt;
  }
  std::vector<std::string> calls;
};

struct Fixture {
  testing::FakePlatform platform;
  TestFacility facility;
  std::vector<std::string> handled;           // own commands that reached the handler
  std::vector<std::string> checked;           // "<command> <window> <local|remote> <url>"
  // Every permission check returns this value.
  bool allow = true;

  // The target lambdas capture this, so the Fixture must outlive the Dispatcher and stay at one
  // address.
  Dispatcher dispatcher() {
    DispatchTargets targets;
    // Logs each check in the form given for checked, then returns allow.
    targets.permitted = [this](std::string_view command, const app::Caller& caller) {
      checked.push_back(std::string(command) + " " + std::string(caller.window_label) + " " +
                        (caller.kind == app::CallerKind::local ? "local" : "remote") + " " + std::string(caller.url));
      return allow;
    };
    // Only open_main is an own command, answering JSON null; any other name gives nullopt, which
    // the dispatcher reports as not found.
    targets.commands = [this](std::string_view name, const app::CommandContext& context,
                              const app::InvokeBody&) -> std::optional<app::CommandResult> {
      handled.push_back(std::string(name) + " from " + context.window_label);
      if (name == "open_main") return app::CommandResult(json(nullptr));
      return std::nullopt;
    };
    // Any facility name but "opener" gives nullptr, which the dispatcher reports as "plugin <name>
    // not found".
    targets.facility = [this](std::string_view name) -> app::Facility* {
      return name == facility.name() ? &facility : nullptr;
    };
    return Dispatcher(kKey, std::move(targets));
  }
};

// Window and webview are both "main"; the default URL is one that caller_kind treats as remote.
InvokeRequest call(std::string command, std::string key = kKey, std::string url = "https://localhost:8443") {
  InvokeRequest request;
  request.command = std::move(command);
  request.invoke_key = std::move(key);
  request.caller_url = std::move(url);
  request.window_label = "main";
  request.webview_label = "main";
  return request;
}

TEST(Dispatch, WrongInvokeKeyIsDroppedBeforeAnyCheck) {
  Fixture f;
  auto d = f.dispatcher();
  // A case change, one extra character, an empty key and a short key all make run return no value
  // at all. Neither the permission check nor any handler is reached.
  for (const std::string key : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0", "x"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(d.run(f.platform, call("open_main", key)).has_value());
  }
  EXPECT_TRUE(f.checked.empty());
  EXPECT_TRUE(f.handled.empty());
}

TEST(Dispatch, RefusedCallRunsNothingAndNamesTheCommand) {
  Fixture f;
  f.allow = false;
  auto d = f.dispatcher();
  // Even unknown commands and facilities are refused with the full command text, so the permission
  // check comes before any lookup.
  for (const std::string command : {"open_main", "plugin:opener|known", "plugin:nothing|x", "nope"}) {
    SCOPED_TRACE(command);
    auto result = d.run(f.platform, call(command));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), "Command " + command + " not allowed by ACL");
  }
  EXPECT_TRUE(f.handled.empty());
  EXPECT_TRUE(f.facility.calls.empty());
}

TEST(Dispatch, AllowedCallsReachTheirOwner) {
  struct Case {
    const char* command;
    bool ok;
    const char* answer;  // JSON text on success, error text otherwise
  };
  // "plugin:opener|known|extra" still runs "known", because the command ends at the next bar. A
  // facility's unknown command is reported by its inner name. An empty facility name shows as two
  // spaces in "plugin  not found".
  const Case cases[] = {
      {"open_main", true, "null"},
      {"buddy_unknown", false, "Command buddy_unknown not found"},
      {"plugin:opener|known", true, "\"facility ran\""},
      {"plugin:opener|known|extra", true, "\"facility ran\""},
      {"plugin:opener|open_url", false, "Command open_url not found"},
      {"plugin:dialog|message", false, "plugin dialog not found"},
      {"plugin:|x", false, "plugin  not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A fresh Fixture per case keeps facility calls and logs separate.
    Fixture f;
    auto d = f.dispatcher();
    auto result = d.run(f.platform, call(c.command));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(result->value().dump(), c.answer);
    } else {
      EXPECT_EQ(result->error(), c.answer);
    }
  }
}

TEST(Dispatch, PermissionCheckSeesCallerKindWindowAndUrl) {
  Fixture f;
  auto d = f.dispatcher();
  (void)d.run(f.platform, call("open_main", kKey, "zunri://localhost"));
  (void)d.run(f.platform, call("open_main", kKey, "https://localhost:8443/web/?buddy=desktop"));
  (void)d.run(f.platform, call("open_main", kKey, "http://zunri.localhost"));
  ASSERT_EQ(f.checked.size(), 3U);
  EXPECT_EQ(f.checked[0], "open_main main local zunri://localhost");
  EXPECT_EQ(f.checked[1], "open_main main remote https://localhost:8443/web/?buddy=desktop");
  EXPECT_EQ(f.checked[2], "open_main main local http://zunri.localhost");
  EXPECT_EQ(f.handled, (std::vector<std::string>{"open_main from main", "open_main from main", "open_main from main"}));
}

TEST(FacilitySplit, TakesTheNameUpToTheFirstBarAndTheCommandUpToTheNext) {
  struct Case {
    const char* name;
    bool facility;
    const char* plugin;
    const char* command;
  };
  // Without the exact lower-case "plugin:" prefix there is no split. With no bar after the name,
  // the command is empty.
  const Case cases[] = {
      {"buddy_hitbox", false, "", ""},
      {"plugin:window-state|restore_state", true, "window-state", "restore_state"},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:a", true, "a", ""},
      {"Plugin:a|b", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto split = split_facility_command(c.name);
    ASSERT_EQ(split.has_value(), c.facility);
    if (split) {
      EXPECT_EQ(split->facility, c.plugin);
      EXPECT_EQ(split->command, c.command);
    }
  }
}

TEST(CallerKind, LocalOnlyForTheShellsOwnOrigins) {
  struct Case {
    const char* url;
    bool local;
  };
  // Local means the zunri scheme with host localhost and no port, or http or https with host
  // zunri.localhost or zunri-ipc.localhost. A port, another host, a host that only begins with
  // zunri.localhost, "null" or an empty URL is remote.
  const Case cases[] = {
      {"zunri://localhost", true},
      {"zunri://localhost/index.html", true},
      {"http://zunri.localhost", true},
      {"https://zunri.localhost/x", true},
      {"https://zunri-ipc.localhost", true},
      {"zunri://evil", false},
      {"zunri://localhost:1", false},
      {"https://localhost:8443", false},
      {"https://zunri.localhost.evil.example", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(caller_kind(c.url) == app::CallerKind::local, c.local);
  }
}

}  // namespace
}  // namespace zunri::bridge
