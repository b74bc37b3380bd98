#pragma once
// The buddy window's input region: where the backend routes clicks by region instead of
// following the cursor, the window takes mouse input exactly over the page's rectangles.

#include <span>
#include <vector>

#include "desktop/hitbox.h"
#include "platform/platform.h"

namespace zunri::desktop {

// The physical pixels of the client area that each rectangle covers at `scale`: every pixel
// that a cursor position inside the rectangle can fall on, edges included as the hit test
// includes them, rounded outward. A rectangle no cursor position can match (a negative size, a
// NaN, an infinite edge on the wrong side) adds nothing; so does any rectangle when `scale` is
// not a finite positive number. The union of the result is the region.
std::vector<platform::PhysicalRect> input_region(std::span<const Rect> rects, double scale);

// [UI] Gives the buddy window the union of the page's rectangles as its input region. Nothing
// when the backend lets clicks through by whole windows only, when there
// is no buddy window, or when its scale cannot be read.
void refresh_buddy_input_region(platform::Platform& platform, const Hitbox& hitbox);

}  // namespace zunri::desktop
