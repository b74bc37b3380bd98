/*
 * Builds the buddy overlay's creation options, including a navigation rule tied to its page, and
 * creates the window at a corner position computed from the primary monitor.
 */
#include "desktop/buddy_window.h"

#include <string>

#include "desktop/navigation.h"

namespace zunri::desktop {

std::optional<platform::LogicalPosition> buddy_initial_position(const platform::Platform& platform) {
  auto primary = platform.primary_monitor();
  // The outer optional carries the query's outcome and the inner one whether a primary monitor
  // exists; if either is missing, the position stays unset.
  if (!primary || !primary->has_value()) return std::nullopt;
  const platform::Monitor& m = **primary;
  const double s = m.scale_factor;
  // Monitor position and size are physical, so each is divided by the scale first: a 3840×2160
  // monitor at (0,0) with scale 2 is 1920×1080 logical, giving x = 1920 − 520 − 24 = 1376 and y =
  // 1080 − 440 − 48 = 592.
  const double x = static_cast<double>(m.position.x) / s + static_cast<double>(m.size.width) / s - kBuddyWidth - 24;
  const double y = static_cast<double>(m.position.y) / s + static_cast<double>(m.size.height) / s - kBuddyHeight - 48;
  return platform::LogicalPosition{x, y};
}

platform::WindowOptions buddy_window_options(const ServiceAddresses& addresses,
                                             std::optional<platform::LogicalPosition> position) {
  platform::WindowOptions options;
  options.label = std::string(kBuddyLabel);
  options.url = addresses.buddy_page.href();
  options.title = "Zunri buddy";
  options.inner_size = platform::LogicalSize{kBuddyWidth, kBuddyHeight};
  options.position = position;
  options.resizable = false;
  options.decorations = false;
  options.shadow = false;
  options.transparent = true;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.focused = false;
  options.visible = false;
  // The page address is captured by value; a target that does not parse is refused, and otherwise
  // buddy_navigation_rule decides.
  options.on_navigation = [page = options.url](const std::string& text) {
    auto target = support::parse(text);
    return target && buddy_navigation_rule(page, *target);
  };
  // No new-window rule: the engine's default applies.
  return options;
}

Status create_buddy_window(platform::Platform& platform, const ServiceAddresses& addresses) {
  return platform.create_window(buddy_window_options(addresses, buddy_initial_position(platform)));
}

}  // namespace zunri::desktop
