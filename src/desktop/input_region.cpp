#include "desktop/input_region.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "desktop/buddy_window.h"

namespace zunri::desktop {
namespace {

// Region edges are kept within this many pixels of the client area's corner: far beyond any
// window, and small enough that the edges and their difference fit the integer fields.
constexpr double kEdgeLimit = 1 << 24;

// The half-open pixel span [first, last) covering the closed interval [low, high] of logical
// coordinates at `scale`: pixel i covers [i, i + 1), so the span starts at the pixel holding
// `low` and ends after the pixel holding `high` (an edge exactly on a pixel boundary is inside,
// as the hit test's >= comparisons make it).
struct Span {
  int32_t first;
  int32_t last;
};

std::optional<Span> pixel_span(double low, double high, double scale) {
  // Ordinary comparisons, as the hit test makes them: NaN anywhere, or high < low, means no
  // cursor position lies between them; so does an interval beyond every finite position.
  if (!(low <= high) || low == std::numeric_limits<double>::infinity() ||
      high == -std::numeric_limits<double>::infinity()) {
    return std::nullopt;
  }
  const double first = std::floor(std::clamp(low * scale, -kEdgeLimit, kEdgeLimit));
  const double last = std::floor(std::clamp(high * scale, -kEdgeLimit, kEdgeLimit)) + 1;
  return Span{static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

}  // namespace

std::vector<platform::PhysicalRect> input_region(std::span<const Rect> rects, double scale) {
  std::vector<platform::PhysicalRect> region;
  if (!(scale > 0) || !std::isfinite(scale)) return region;
  for (const Rect& r : rects) {
    // The right and bottom edges are computed as the hit test computes them.
    auto columns = pixel_span(r.x, r.x + r.w, scale);
    auto rows = pixel_span(r.y, r.y + r.h, scale);
    if (!columns || !rows) continue;
    region.push_back({columns->first, rows->first, static_cast<uint32_t>(columns->last - columns->first),
                      static_cast<uint32_t>(rows->last - rows->first)});
  }
  return region;
}

void refresh_buddy_input_region(platform::Platform& platform, const Hitbox& hitbox) {
  if (platform.click_through_mode() != platform::ClickThroughMode::InputRegion) return;
  if (!platform.has_window(kBuddyLabel)) return;
  auto scale = platform.scale_factor(kBuddyLabel);
  if (!scale) return;
  const auto rects = hitbox.snapshot();
  (void)platform.set_input_region(kBuddyLabel, input_region(rects, *scale));
}

}  // namespace zunri::desktop
