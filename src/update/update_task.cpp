/*
 * Runs the periodic update loop: run waits kInitialDelay, then calls run_cycle and sleeps
 * kCheckInterval between cycles until a sleep or a cycle says stop. Each cycle builds a fresh
 * service, checks, posts the prompt to the platform's UI thread and blocks on a future for the
 * answer, then hands an accepted release to the installer. The sleeper and the installer are
 * injected, so tests can end the loop and avoid ending the process.
 */
#include "update/update_task.h"

#include <future>
#include <memory>
#include <thread>

#include "update/installer.h"

namespace zunri::update {

platform::MessageBoxOptions update_prompt(const AvailableUpdate& update) {
  platform::MessageBoxOptions options;
  options.title = "Zunri update";
  options.message = "Zunri " + update.version + " is ready (you have " + update.current_version +
                    "). Install it now? Zunri closes for a moment while it updates.";
  options.buttons = {"Install now", "Later"};
  options.information_icon = true;
  return options;
}

UpdateTask::UpdateTask(platform::Platform& platform, ServiceFactory make_service, InstallSettings install)
    : UpdateTask(
          platform, std::move(make_service), std::move(install),
          [](std::chrono::seconds duration) {
            std::this_thread::sleep_for(duration);
            return true;
          },
          fetch_and_install) {}

UpdateTask::UpdateTask(platform::Platform& platform, ServiceFactory make_service, InstallSettings install,
                       Sleeper sleeper, Installer installer)
    : platform_(platform),
      make_service_(std::move(make_service)),
      install_settings_(std::move(install)),
      sleep_(std::move(sleeper)),
      install_(std::move(installer)) {}

void UpdateTask::run() {
  if (!sleep_(kInitialDelay)) return;
  while (run_cycle()) {
    if (!sleep_(kCheckInterval)) return;
  }
}

bool UpdateTask::run_cycle() {
  // Everything of a cycle (service, clients, update) lives in this scope only.
  auto service = make_service_();
  // A service that cannot be built, a failed check and "no update" all skip to the next interval
  // quietly.
  if (!service) return true;
  auto update = service->check_for_update();
  if (!update || !*update) return true;
  auto answer = ask(**update);
  // With no way to get an answer, later cycles could not ask either, so the task ends.
  if (!answer) return false;
  // "Later" or a dismissed box gives false, so the same release can be offered again next
  // interval.
  if (*answer) (void)install_(platform_, install_settings_, **update);  // returns only with an error, dropped
  return true;
}

std::optional<bool> UpdateTask::ask(const AvailableUpdate& update) {
  // One-shot answer channel. The flag makes sure the promise is set once even if the
  // box answered twice.
  struct Channel {
    std::promise<bool> promise;
    std::once_flag once;
  };
  // The channel is shared between this frame, the posted work and the box's callback. The promise
  // then lives exactly as long as the last of them.
  auto channel = std::make_shared<Channel>();
  auto future = channel->promise.get_future();
  auto options = update_prompt(update);
  bool posted = platform_.post([this, options, channel] {
    platform_.show_message_box(options, [channel](std::optional<size_t> choice) {
      // Only choice 0, "Install now", is true; a box closed without a button gives false.
      std::call_once(channel->once, [&] { channel->promise.set_value(choice.has_value() && *choice == 0); });
    });
  });
  if (!posted) return std::nullopt;
  // If the callback is discarded without being called, the last reference and the promise go with
  // it. future.get then throws broken_promise instead of blocking for ever.
  channel.reset();  // from here the box's answer callback holds the only reference
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the box went away without an answer
  }
}

void start_update_task(platform::Platform& platform, ServiceFactory make_service, InstallSettings install,
                       std::function<void()> before_first_wait) {
  // `platform` is captured by reference in a detached thread, so it must outlive the process's use
  // of the task.
  std::thread([&platform, make_service = std::move(make_service), install = std::move(install),
               before_first_wait = std::move(before_first_wait)]() mutable {
    if (before_first_wait) before_first_wait();
    UpdateTask task(platform, std::move(make_service), std::move(install));
    task.run();
  }).detach();
}

}  // namespace zunri::update
