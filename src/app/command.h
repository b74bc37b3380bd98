#pragma once
// What a page command receives and answers, shared by the bridge (which checks and
// dispatches calls), the program's own command handler and the facilities.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace zunri::platform {
class Platform;
}

namespace zunri::app {

// A call's arguments: a JSON value (normally an object of named arguments) or raw bytes.
struct InvokeBody {
  bool is_bytes = false;
  nlohmann::json json = nlohmann::json::object();
  std::string bytes;
  // JSON pointers of object members whose key repeated an earlier key of the same object
  // ("/rects/0/x"); `json` keeps the first. Decoders of exact-key shapes reject them.
  std::vector<std::string> repeated_keys;
};

// Everything a command body may need besides its arguments.
struct CommandContext {
  platform::Platform& platform;
  std::string window_label;   // the calling web view's window
  std::string webview_label;  // the calling web view
};

// A command's answer: a JSON value on success, or the error text that rejects the page's call.
using CommandResult = Result<nlohmann::json>;

// Runs a command by name. std::nullopt means "not a command of this handler" (the bridge
// then answers "Command <name> not found").
using CommandHandler =
    std::function<std::optional<CommandResult>(std::string_view name, const CommandContext&, const InvokeBody&)>;

}  // namespace zunri::app
