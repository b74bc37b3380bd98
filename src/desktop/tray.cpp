#include "desktop/tray.h"

#include "desktop/main_window.h"
#include "desktop/show_main_window.h"

namespace zunri::desktop {

platform::TrayOptions tray_options(platform::Platform& platform) {
  platform::TrayOptions options;
  options.id = "zunri";
  options.tooltip = "Zunri";
  options.with_default_icon = true;
  options.menu = {{"open", "Open Zunri"}, {"buddy", "Show / hide your buddy"}, {"quit", "Quit Zunri"}};
  options.on_event = [&platform](const platform::TrayEvent& event) { on_tray_event(platform, event); };
  options.on_menu = [&platform](const std::string& item_id) { on_tray_menu(platform, item_id); };
  return options;
}

Status create_tray(platform::Platform& platform) { return platform.create_tray(tray_options(platform)); }

void on_tray_event(platform::Platform& platform, const platform::TrayEvent& event) {
  // Presses, other buttons, double clicks and hovering do nothing; a double click therefore
  // brings the window forward once per release. The right-button release opens the menu,
  // which the tray does by itself.
  if (event.kind == platform::TrayEventKind::Click && event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Up) {
    show_main_window(platform);
  }
}

void on_tray_menu(platform::Platform& platform, std::string_view item_id) {
  if (item_id == "buddy") {
    // Neither shown nor focused: the event must also reach a hidden main page.
    if (!platform.has_window(kMainLabel)) return;
    (void)platform.eval_script(kMainLabel, std::string(kToggleBuddyScript));
  } else if (item_id == "open") {
    show_main_window(platform);
  } else if (item_id == "quit") {
    // When the loop can no longer take the request, clean up and end at once.
    if (!platform.request_exit(0)) platform.exit_now(0);
  }
}

}  // namespace zunri::desktop
