#pragma once
// Check and dispatch of one page call: invoke key, caller kind, permission, facility split,
// and the hand-over to the program's command handler or a facility.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "app/facility.h"
#include "bridge/call_order.h"
#include "bridge/caller.h"
#include "bridge/invoke_request.h"
#include "platform/platform.h"

namespace zunri::bridge {

// Whether the permission data allows `command` for this window, web view and page.
using PermissionCheck = std::function<bool(std::string_view command, const app::Caller& caller)>;
// The facility registered under `name`, or nullptr.
using FacilityLookup = std::function<app::Facility*(std::string_view name)>;

struct DispatchTargets {
  PermissionCheck permitted;
  app::CommandHandler commands;
  FacilityLookup facility;
};

// "plugin:<facility>|<command>" split; std::nullopt for the program's own commands.
struct FacilityCommand {
  std::string facility;
  std::string command;
};
std::optional<FacilityCommand> split_facility_command(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(std::string invoke_key, DispatchTargets targets);

  // The answer, or std::nullopt when the call is dropped (wrong invoke key): nothing ran
  // and nothing may be answered. A permitted call that a later call of its document has
  // already replaced (CallOrder) is answered null and does not run.
  std::optional<app::CommandResult> run(platform::Platform& platform, const InvokeRequest& request) const;

 private:
  std::string invoke_key_;  // never printed
  DispatchTargets targets_;
  std::shared_ptr<CallOrder> order_ = std::make_shared<CallOrder>();  // shared by copies
};

}  // namespace zunri::bridge
