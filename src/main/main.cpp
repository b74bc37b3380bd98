// The entry point: the application context, then the registrations in their fixed order, the
// run. No logic of its own beyond that order and those options.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/application.h"
#include "bridge/app_bridge.h"
#include "desktop/buddy_window.h"
#include "desktop/click_through.h"
#include "desktop/commands.h"
#include "desktop/hitbox.h"
#include "desktop/main_window.h"
#include "desktop/page_recovery.h"
#include "desktop/service_addresses.h"
#include "desktop/setup_step.h"
#include "desktop/show_main_window.h"
#include "desktop/start_options.h"
#include "desktop/tray.h"
#include "main/make_platform.h"
#include "persist/single_instance_facility.h"
#include "persist/window_state_facility.h"
#include "platform/process_info.h"
#include "update/updater_configuration.h"
#include "update/updater_facility.h"

namespace {

using namespace zunri;

Status set_up(app::Application& application, const std::string& service_origin,
              const update::UpdaterFacility& updater) {
  platform::Platform& platform = application.platform();
  auto addresses = desktop::service_addresses(service_origin);
  if (!addresses) return fail(addresses.error());
  auto hitbox = application.state<desktop::Hitbox>();
  // A page whose web process ended, or whose service could not be reached, comes back by itself.
  desktop::install_page_recovery(platform,
                                 {{std::string(desktop::kMainLabel), addresses->main_page.href()},
                                  {std::string(desktop::kBuddyLabel), addresses->buddy_page.href()}},
                                 hitbox);
  desktop::SetupSteps steps;
  const desktop::StartOptions start = desktop::read_start_options(platform::process_arguments());
  steps.create_main_window = [&] { return desktop::create_main_window(platform, *addresses, start); };
  steps.create_buddy_window = [&] { return desktop::create_buddy_window(platform, *addresses); };
  steps.create_tray = [&] { return desktop::create_tray(platform); };
  steps.start_click_through = [&] { desktop::start_click_through(platform, hitbox); };
  steps.start_update_task = [&] { updater.start_task(platform); };
  return desktop::run_setup(steps);
}

}  // namespace

// The arguments are read through the platform (desktop/start_options.h says which). Windows
// builds are Unicode GUI-subsystem programs, whose C runtime enters through wmain.
#if defined(_WIN32)
int wmain() {
#else
int main() {
#endif
  // The application context, on a thread of its own with an 8 MiB stack.
  const std::shared_ptr<const app::AppContext> context =
      app::build_on_large_stack<app::AppContext>([] { return app::build_app_context(); });
  const app::Config& config = context->config;

  app::Builder builder;
  // The facilities, in this order (test builds report each later launch's handoff).
  builder.facility(std::make_unique<persist::SingleInstanceFacility>(config.identifier, desktop::answer_later_launch,
                                                                     config.is_test_build()));
  auto owned_updater = std::make_unique<update::UpdaterFacility>(update::updater_configuration(config));
  // The set-up step starts its task; the application owns it for the whole run.
  const update::UpdaterFacility& updater = *owned_updater;
  builder.facility(std::move(owned_updater));
  builder.facility(std::make_unique<persist::WindowStateFacility>(config.identifier));
  // The shared hitbox list, empty.
  auto hitbox = std::make_shared<desktop::Hitbox>();
  builder.manage(hitbox);
  builder.commands(desktop::make_command_handler(hitbox));
  builder.on_window_event([](app::Application& application, const platform::WindowEvent& event) {
    desktop::main_window_close_listener(application.platform(), event);
  });
  builder.setup([&config, &updater](app::Application& application) {
    return set_up(application, config.service_origin, updater);
  });

  // The facilities initialize here.
  auto platform = make_platform(config);
  if (!platform) app::fail_fast("error while running Zunri: " + platform.error());
  auto application = builder.build(**platform, context);
  if (!application) app::fail_fast("error while running Zunri: " + application.error());
  if (Status bridged = bridge::install_app_bridge(**application); !bridged) {
    app::fail_fast("error while running Zunri: " + bridged.error());
  }

  // The set-up step runs once the loop is ready.
  const int code = (*application)->run();
  // Ends here, without unwinding: the update thread is never joined.
  std::fflush(nullptr);
  std::_Exit(code);
}
