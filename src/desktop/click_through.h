#pragma once
// The buddy window is click-through outside the page's rectangles. Which road does it depends
// on the backend: a window that takes an input region gets the rectangles' union whenever the
// list, the window's visibility or its scale changes; otherwise the tracker thread follows the
// cursor and switches the whole window.

#include <memory>

#include "desktop/hitbox.h"
#include "platform/platform.h"

namespace zunri::desktop {

// [UI] Called once by the set-up step, after the buddy window exists. With an input region:
// applies it now (the list is usually still empty: everything falls through) and again on
// every scale change of the buddy window. Otherwise starts the tracker thread.
void start_click_through(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox);

}  // namespace zunri::desktop
