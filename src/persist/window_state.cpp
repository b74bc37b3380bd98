/*
 * Holds the plain rules behind window-state tracking: checking flag bits, the on-screen test a
 * restore needs, and how moves and resizes change a record.
 */
#include "persist/window_state.h"

namespace zunri::persist {

Result<StateFlags> state_flags_from_bits(uint64_t bits) {
  // Example: 7 passes as size, position and maximized, while 64 is refused because it lies outside
  // kAll.
  if ((bits & ~static_cast<uint64_t>(state_flags::kAll)) != 0) {
    return fail("Invalid state flags bits: " + std::to_string(bits));
  }
  return static_cast<StateFlags>(bits);
}

bool corner_on_monitor(const WindowState& saved, const platform::Monitor& monitor) {
  // In 64 bits: a rectangle or monitor at the far end of the 32-bit range does not wrap around.
  const int64_t left = monitor.position.x;
  const int64_t top = monitor.position.y;
  const int64_t right = left + static_cast<int64_t>(monitor.size.width);
  const int64_t bottom = top + static_cast<int64_t>(monitor.size.height);
  const int64_t x0 = saved.x;
  const int64_t y0 = saved.y;
  const int64_t x1 = x0 + static_cast<int64_t>(saved.width);
  const int64_t y1 = y0 + static_cast<int64_t>(saved.height);
  // Example: take a monitor at (0, 0) sized 1920×1080 and a window at (-100, 50) sized 800×600.
  // Only the corner (700, 50) is inside, and one corner is enough.
  auto inside = [&](int64_t x, int64_t y) { return x >= left && x < right && y >= top && y < bottom; };
  return inside(x0, y0) || inside(x1, y0) || inside(x0, y1) || inside(x1, y1);
}

std::optional<platform::PhysicalPosition> restore_position(const WindowState& saved,
                                                           const std::vector<platform::Monitor>& monitors) {
  // The result never depends on which monitor matched, only on whether any did.
  for (const auto& monitor : monitors) {
    if (!corner_on_monitor(saved, monitor)) continue;
    if (saved.maximized) return platform::PhysicalPosition{saved.prev_x, saved.prev_y};
    return platform::PhysicalPosition{saved.x, saved.y};
  }
  return std::nullopt;
}

void record_move(WindowState& record, platform::PhysicalPosition position) {
  // Without this check a repeated event would copy the current position into prev_x/prev_y and
  // lose the position before it.
  if (position.x == record.x && position.y == record.y) return;
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

void record_resize(WindowState& record, platform::PhysicalSize size) {
  record.width = size.width;
  record.height = size.height;
}

void record_live_size(WindowState& record, platform::PhysicalSize size) {
  if (size.width > 0 && size.height > 0) record_resize(record, size);
}

}  // namespace zunri::persist
