#include "bridge/dispatch.h"

#include <cstdio>

#include "bridge/invoke_key.h"

namespace zunri::bridge {

std::optional<FacilityCommand> split_facility_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  const size_t bar = rest.find('|');
  FacilityCommand split;
  split.facility = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    std::string_view command = rest.substr(bar + 1);
    split.command = std::string(command.substr(0, command.find('|')));
  }
  return split;
}

Dispatcher::Dispatcher(std::string invoke_key, DispatchTargets targets)
    : invoke_key_(std::move(invoke_key)), targets_(std::move(targets)) {}

std::optional<app::CommandResult> Dispatcher::run(platform::Platform& platform,
                                                  const InvokeRequest& request) const {
  if (!same_key(invoke_key_, request.invoke_key)) {
    std::fprintf(stderr, "Zunri: dropped a call to `%s` from window `%s`: its invoke key does not match\n",
                 request.command.c_str(), request.window_label.c_str());
    return std::nullopt;
  }

  const app::Caller caller{request.window_label, request.webview_label, request.caller_url,
                           caller_kind(request.caller_url)};
  const bool allowed = targets_.permitted && targets_.permitted(request.command, caller);
  if (!allowed) return fail("Command " + request.command + " not allowed by ACL");

  if (order_->stale(request.window_label, request.command, request.sequence)) return nlohmann::json(nullptr);

  const app::CommandContext context{platform, request.window_label, request.webview_label};
  if (auto split = split_facility_command(request.command)) {
    app::Facility* facility = targets_.facility ? targets_.facility(split->facility) : nullptr;
    if (!facility) return fail("plugin " + split->facility + " not found");
    if (auto answer = facility->handle_command(split->command, context, request.body))
      return std::move(*answer);
    return fail("Command " + split->command + " not found");
  }
  if (targets_.commands) {
    if (auto answer = targets_.commands(request.command, context, request.body)) {
      if (answer->ok()) order_->applied(request.window_label, request.command, request.sequence);
      return std::move(*answer);
    }
  }
  return fail("Command " + request.command + " not found");
}

}  // namespace zunri::bridge
