/*
 * Brings the main window forward from the tray or a later launch, always doing the requests on the
 * UI thread: directly when already there, otherwise posted to it.
 */
#include "desktop/show_main_window.h"

#include "desktop/main_window.h"
#include "desktop/start_options.h"

namespace zunri::desktop {
namespace {

void bring_forward(platform::Platform& platform) {
  if (!platform.has_window(kMainLabel)) return;
  // Each request on its own: one failing does not stop the next.
  (void)platform.show(kMainLabel);
  (void)platform.unminimize(kMainLabel);
  (void)platform.set_focus(kMainLabel);
}

}  // namespace

void show_main_window(platform::Platform& platform) {
  // The posted task captures the platform by reference, so the platform must outlive the task.
  if (platform.is_ui_thread()) {
    bring_forward(platform);
  } else {
    (void)platform.post([&platform] { bring_forward(platform); });
  }
}

void answer_later_launch(platform::Platform& platform, const std::vector<std::string>& arguments,
                         const std::string& /*working_directory*/) {
  if (later_launch_shows_main_window(arguments)) show_main_window(platform);
}

}  // namespace zunri::desktop
