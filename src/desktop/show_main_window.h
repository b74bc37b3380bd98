#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace zunri::desktop {

// Brings the main window forward: show, leave the minimized state, take focus, each failure
// ignored. Nothing happens when there is no main window. Callable from any thread: off the UI
// thread the requests are posted to it.
void show_main_window(platform::Platform& platform);

// The running instance's answer to a later launch: the main window comes forward unless the
// launch carries the background switch (later_launch_shows_main_window). The later launch's
// working directory is not used.
void answer_later_launch(platform::Platform& platform, const std::vector<std::string>& arguments,
                         const std::string& working_directory);

}  // namespace zunri::desktop
