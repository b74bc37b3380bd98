// Monitors, the global cursor and the primary button.

#include <cmath>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

// Each coordinate is multiplied by the monitor's integer scale, so a monitor at logical (1280,0)
// sized 1280x720 with scale 2 becomes (2560,0) sized 2560x1440; a missing model leaves the name
// empty.
Monitor describe(GdkMonitor* monitor) {
  // GDK gives the geometry in logical pixels; physical = logical x the monitor's scale.
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor m;
  const char* model = gdk_monitor_get_model(monitor);
  m.name = model ? model : "";
  m.position = {area.x * scale, area.y * scale};
  // Negative products are clamped to 0 before the unsigned cast, so they cannot wrap to huge
  // sizes.
  m.size = {static_cast<uint32_t>(std::max(0, area.width * scale)), static_cast<uint32_t>(std::max(0, area.height * scale))};
  m.scale_factor = scale;
  return m;
}

// Null when there is no display, seat or pointer; each caller turns that into a failure.
GdkDevice* pointer_device() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

Result<std::optional<Monitor>> GtkPlatform::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display without a primary monitor is not an error: the result is an empty optional, unlike
  // the missing-display failure.
  if (!monitor) return std::optional<Monitor>{};
  return std::optional<Monitor>{describe(monitor)};
}

Result<std::vector<Monitor>> GtkPlatform::available_monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    // Null monitors are skipped, so the vector can be shorter than the reported count.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(describe(monitor));
  }
  return monitors;
}

Result<CursorPosition> GtkPlatform::cursor_position() const {
  GdkDevice* pointer = pointer_device();
  if (!pointer) return fail("no pointer device");
  GdkScreen* screen = nullptr;
  double x = 0, y = 0;
  // The floating-point variant: the integer one rounds at scale 2.
  gdk_device_get_position_double(pointer, &screen, &x, &y);
  if (!screen) return fail("the pointer is on no screen");
  // One scale, that of the screen's root window, applies to the whole position: (100.5, 40) at
  // scale 2 gives (201, 80).
  const int scale = gdk_window_get_scale_factor(gdk_screen_get_root_window(screen));
  return CursorPosition{x * scale, y * scale};
}

Result<bool> GtkPlatform::primary_button_down() const {
  GdkDevice* pointer = pointer_device();
  if (!pointer) return fail("no pointer device");
  GdkModifierType mask{};
  GdkWindow* root = gdk_get_default_root_window();
  gdk_device_get_state(pointer, root, nullptr, &mask);
  // Only button 1 counts as primary here; other buttons in the mask are ignored.
  return (mask & GDK_BUTTON1_MASK) != 0;
}

}  // namespace zunri::platform::gtk
