#pragma once

#include "platform/platform.h"

namespace zunri::desktop {

// Brings the main window forward: show, leave the minimized state, take focus, each failure
// ignored. Nothing happens when there is no main window. Callable from any thread: off the UI
// thread the requests are posted to it.
void show_main_window(platform::Platform& platform);

}  // namespace zunri::desktop
