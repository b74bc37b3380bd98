#include "desktop/click_through.h"

#include "desktop/buddy_window.h"
#include "desktop/input_region.h"

namespace zunri::desktop {

void start_click_through(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox) {
  if (platform.click_through_mode() != platform::ClickThroughMode::InputRegion) return;
  // The region is in physical pixels: a new scale needs it computed again.
  platform.add_window_event_listener([&platform, hitbox](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::ScaleChanged && event.label == kBuddyLabel) {
      refresh_buddy_input_region(platform, *hitbox);
    }
  });
  refresh_buddy_input_region(platform, *hitbox);
}

}  // namespace zunri::desktop
