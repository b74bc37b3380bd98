#pragma once
// What the native side of the shared page cases (cases.json) runs behind the real bridge, in
// both engines: the real permission data for the service origin, the program's command
// handler, and an `echo` command for the window "payload" that answers {bytes, value} so the
// cases can see how a payload arrived. Every call that reaches the permission check is kept.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/permissions.h"
#include "bridge/dispatch.h"
#include "desktop/commands.h"
#include "support/result.h"

namespace zunri::page_cases {

struct CaseCall {
  std::string command;
  std::string window;
  std::string caller;
  bool local = false;
};

// Lives as long as the bridge that uses it.
struct CaseHost {
  std::optional<app::Permissions> permissions;
  std::shared_ptr<desktop::Hitbox> hitbox = std::make_shared<desktop::Hitbox>();
  int main_shown = 0;
  std::vector<CaseCall> calls;  // every call that reached the permission check
};

inline Status resolve_permissions(CaseHost& host, std::string_view service_origin) {
  auto permissions = app::Permissions::resolve(app::compiled_app_inputs().permissions_json, service_origin);
  if (!permissions) return fail(permissions.error());
  host.permissions.emplace(std::move(*permissions));
  return {};
}

inline bridge::DispatchTargets case_targets(CaseHost& host) {
  bridge::DispatchTargets targets;
  targets.permitted = [&host](std::string_view command, const app::Caller& caller) {
    host.calls.push_back({std::string(command), std::string(caller.window_label), std::string(caller.url),
                          caller.kind == app::CallerKind::local});
    if (caller.window_label == "payload" && command == "echo") return true;
    return host.permissions->check(command, caller).ok();
  };
  auto commands =
      desktop::make_command_handler(host.hitbox, [&host](platform::Platform&) { ++host.main_shown; });
  targets.commands = [commands](std::string_view name, const app::CommandContext& context,
                                const app::InvokeBody& body) -> std::optional<app::CommandResult> {
    if (name == "echo") {
      nlohmann::json bytes = nlohmann::json::array();
      for (unsigned char c : body.bytes) bytes.push_back(c);
      return app::CommandResult(
          nlohmann::json{{"bytes", body.is_bytes}, {"value", body.is_bytes ? bytes : body.json}});
    }
    return commands(name, context, body);
  };
  return targets;
}

}  // namespace zunri::page_cases
