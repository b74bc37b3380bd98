#pragma once
// The application: what the entry point registers (facilities, shared values, the command
// handler, window-event listeners, the set-up step), built over a platform and the
// application context, then run.
//
// Registration order is kept: facilities are initialized, see windows and events, and get
// the final exit event in the order they were registered.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "app/command.h"
#include "app/facility.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::app {

struct AppContext;  // the configuration and permission data (app/app_context.h)
class Application;

using SetupStep = std::function<Status(Application&)>;
using WindowEventHandler = std::function<void(Application&, const platform::WindowEvent&)>;

class Builder {
 public:
  Builder& facility(std::unique_ptr<Facility> facility);
  // One shared value per type, owned by the application for the whole run.
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    state_[std::type_index(typeid(T))] = std::move(value);
    return *this;
  }
  Builder& commands(CommandHandler handler);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& setup(SetupStep step);

  // Initializes the facilities in order; the first failure is the result.
  Result<std::unique_ptr<Application>> build(platform::Platform& platform, std::shared_ptr<const AppContext> context);

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  CommandHandler commands_;
  std::vector<WindowEventHandler> window_event_handlers_;
  SetupStep setup_;
};

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  platform::Platform& platform() const { return platform_; }
  // Null only for an application built without a context (tests).
  const AppContext* context() const { return context_.get(); }

  // The shared value of type T, or null when none was registered.
  template <typename T>
  std::shared_ptr<T> state() const {
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  const CommandHandler& command_handler() const { return commands_; }
  const std::vector<std::unique_ptr<Facility>>& facilities() const { return facilities_; }
  Facility* facility(std::string_view name) const;

  // Runs the event loop; the set-up step runs once when the loop is ready, and its failure
  // ends the process ("Failed to setup app: ..."). Returns the exit code.
  int run();

  // Asks the loop to end with `code`; when the request cannot be delivered (the loop is gone)
  // runs the before-exit clean-up and ends the process at once with `code`.
  void exit(int code);

 private:
  friend class Builder;
  Application(platform::Platform& platform, std::shared_ptr<const AppContext> context);
  void wire();

  platform::Platform& platform_;
  std::shared_ptr<const AppContext> context_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  CommandHandler commands_;
  std::vector<WindowEventHandler> window_event_handlers_;
  SetupStep setup_;
};

// Writes `message` and a line end to standard error and ends the process at once with the
// fail-fast status: no unwinding, no clean-up, no final exit event.
[[noreturn]] void fail_fast(const std::string& message);

// Runs `task` on a new thread with an 8 MiB stack and waits for it. When the thread cannot be
// started: fail_fast("unable to create thread with 8MiB stack: <system error>").
void run_on_large_stack(const std::function<void()>& task);

// Builds a value on its own 8 MiB-stack thread; a failure there writes its message to
// standard error and ends the process from that thread.
template <typename T>
std::shared_ptr<const T> build_on_large_stack(const std::function<Result<T>()>& build) {
  std::shared_ptr<const T> out;
  run_on_large_stack([&] {
    Result<T> built = build();
    if (!built) fail_fast(built.error());
    out = std::make_shared<const T>(std::move(built).value());
  });
  return out;
}

}  // namespace zunri::app
