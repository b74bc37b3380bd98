#pragma once
// The buddy window is click-through outside the page's rectangles: it takes the rectangles'
// union as its input region whenever the list, the window's visibility or its scale changes,
// and the system routes every click by it (an X input shape on Linux, the layered surface's
// alpha on Windows). Nothing follows the cursor.

#include <memory>

#include "desktop/hitbox.h"
#include "platform/platform.h"

namespace zunri::desktop {

// [UI] Called once by the set-up step, after the buddy window exists: applies the region now
// (the list is usually still empty: everything falls through) and again on every scale change
// of the buddy window. Nothing on a backend that passes the mouse through whole windows only.
void start_click_through(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox);

}  // namespace zunri::desktop
