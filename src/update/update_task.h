#pragma once
// The update task: on a thread of its own, waits, checks for a newer release, asks the
// user on the UI thread, and on "Install now" hands the release to its installer; then
// waits and checks again, for as long as the process lives. Every failure is silent.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "support/result.h"
#include "update/install_settings.h"
#include "update/update_service.h"

namespace zunri::update {

inline constexpr std::chrono::seconds kInitialDelay{20};
inline constexpr std::chrono::seconds kCheckInterval{21'600};

// Builds the service for one cycle (from the configuration and the application facts).
using ServiceFactory = std::function<Result<UpdateService>()>;

// The prompt's texts for an update.
platform::MessageBoxOptions update_prompt(const AvailableUpdate& update);

class UpdateTask {
 public:
  // Waits `duration`; false ends the task. Only tests stop the task this way: the
  // program's task sleeps on the thread and goes on for ever.
  using Sleeper = std::function<bool(std::chrono::seconds duration)>;
  // Hands a release to its installer; returns only with an error.
  using Installer =
      std::function<Status(platform::Platform&, const InstallSettings&, const AvailableUpdate&)>;

  // `install` is what every install of this task works with (made once, by the facility).
  UpdateTask(platform::Platform& platform, ServiceFactory make_service, InstallSettings install);
  // For tests: a sleeper that does not sleep and an installer that does not end the process.
  UpdateTask(platform::Platform& platform, ServiceFactory make_service, InstallSettings install,
             Sleeper sleeper, Installer installer);

  // The task's body: the initial delay, then a cycle after every interval. Returns only
  // when the sleeper says stop or the UI thread is gone.
  void run();

  // One cycle: build the service, check, ask, install. False when the task should end
  // (the prompt could not be shown or was torn down without an answer).
  bool run_cycle();

 private:
  // The user's answer: true for "Install now"; std::nullopt when no answer can come.
  std::optional<bool> ask(const AvailableUpdate& update);

  platform::Platform& platform_;
  ServiceFactory make_service_;
  InstallSettings install_settings_;
  Sleeper sleep_;
  Installer install_;
};

// Starts the task on a new thread of its own, never joined. `before_first_wait` runs first on
// that thread (the clean-up of earlier updates' staging folders: off the UI thread's start).
void start_update_task(platform::Platform& platform, ServiceFactory make_service, InstallSettings install,
                       std::function<void()> before_first_wait = {});

}  // namespace zunri::update
