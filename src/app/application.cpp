/*
 * Builder collects facilities, shared values, a command handler, window-event handlers and a
 * set-up step, and build moves them all into a new Application, initializes each facility in
 * registration order and then wires the platform's listeners. Platform callbacks fan out to the
 * facilities first and then to the program's window-event handlers, all in registration order. run
 * hands the set-up step to the platform's loop, and exit asks that loop to end or ends the process
 * at once. fail_fast and run_on_large_stack serve start-up: one flushes a message and terminates,
 * the other runs a task on a joined thread with an 8 MiB stack.
 */
#include "app/application.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fail_fast.h"

namespace zunri::app {

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_handlers_.push_back(std::move(handler));
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Result<std::unique_ptr<Application>> Builder::build(platform::Platform& platform,
                                                    std::shared_ptr<const AppContext> context) {
  // The registrations move into the application before any facility initializes, so a failed build
  // releases them together with the application.
  std::unique_ptr<Application> app(new Application(platform, std::move(context)));
  app->facilities_ = std::move(facilities_);
  app->state_ = std::move(state_);
  app->commands_ = std::move(commands_);
  app->window_event_handlers_ = std::move(window_event_handlers_);
  app->setup_ = std::move(setup_);
  for (auto& facility : app->facilities_) {
    // A facility may end the process here (a second instance hands over and exits).
    if (Status initialized = facility->initialize(platform); !initialized) return fail(initialized.error());
  }
  // Wiring only after every facility has initialized means no platform callback reaches a facility
  // that has not yet initialized.
  app->wire();
  return app;
}

Application::Application(platform::Platform& platform, std::shared_ptr<const AppContext> context)
    : platform_(platform), context_(std::move(context)) {}

void Application::wire() {
  // Facilities first, in registration order, then the program's own listeners.
  platform_.add_window_created_listener([this](const std::string& label) {
    for (auto& facility : facilities_) facility->on_window_created(platform_, label);
  });
  platform_.add_window_event_listener([this](const platform::WindowEvent& event) {
    for (auto& facility : facilities_) facility->on_window_event(platform_, event);
    for (auto& handler : window_event_handlers_) handler(*this, event);
  });
  platform_.add_exit_listener([this] {
    for (auto& facility : facilities_) facility->on_exit(platform_);
  });
}

Facility* Application::facility(std::string_view name) const {
  for (const auto& facility : facilities_) {
    if (facility->name() == name) return facility.get();
  }
  return nullptr;
}

int Application::run() {
  return platform_.run([this] {
    // With no set-up step registered, the loop runs without one.
    if (!setup_) return;
    if (Status done = setup_(*this); !done) fail_fast("Failed to setup app: " + done.error());
  });
}

void Application::exit(int code) {
  // request_exit returning false means the loop could not take the request, so the process ends
  // now with the same code.
  if (!platform_.request_exit(code)) platform_.exit_now(code);
}

void fail_fast(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  // The flush matters because terminate_fail_fast ends the process without unwinding, which would
  // otherwise lose buffered output.
  std::fflush(stderr);
  platform::terminate_fail_fast();
}

namespace {

void* run_task(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

void run_on_large_stack(const std::function<void()>& task) {
  constexpr size_t kStackBytes = 8 * 1024 * 1024;
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error == 0) error = pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(&thread, &attr, &run_task, const_cast<std::function<void()>*>(&task));
  pthread_attr_destroy(&attr);
  // fail_fast never returns, so pthread_join below runs only on a thread that was actually
  // created.
  if (error != 0) fail_fast(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
}

}  // namespace zunri::app
