#pragma once
// A facility: a piece of the shell registered by name at start-up (single-instance, updater,
// window-state). The application calls its hooks in registration order.

#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::app {

class Facility {
 public:
  virtual ~Facility() = default;

  // The registration name; it also names the facility's command namespace
  // ("plugin:<name>|<command>") and its permission manifest.
  virtual std::string_view name() const = 0;

  // While the application is built, before the event loop runs and before any window
  // exists. An error makes the build fail ("error while running Zunri: ...").
  virtual Status initialize(platform::Platform&) { return {}; }

  // Scripts this facility places in every document, after the bridge core and transport.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // A facility command ("plugin:<name>|<command>"), after the permission gate; std::nullopt
  // when the facility does not know `command` ("Command <command> not found").
  virtual std::optional<CommandResult> handle_command(std::string_view /*command*/, const CommandContext&,
                                                      const InvokeBody&) {
    return std::nullopt;
  }

  // Every window the shell creates, right after creation.
  virtual void on_window_created(platform::Platform&, const std::string& /*label*/) {}
  // Every window event of every window.
  virtual void on_window_event(platform::Platform&, const platform::WindowEvent&) {}
  // The final exit event at the end of a normal run, while the windows still exist.
  virtual void on_exit(platform::Platform&) {}
};

}  // namespace zunri::app
