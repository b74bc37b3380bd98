#pragma once
// The set-up step: creates what the user sees, sets up the buddy's click-through and starts
// the update thread, in a fixed order;
// each step runs only when the ones before it succeeded.

#include <functional>

#include "support/result.h"

namespace zunri::desktop {

struct SetupSteps {
  std::function<Status()> create_main_window;
  std::function<Status()> create_buddy_window;
  std::function<Status()> create_tray;
  std::function<void()> start_click_through;  // the buddy's input region
  std::function<void()> start_update_task;    // on a thread of its own, never joined
};

// Runs the steps in order (an unset step is skipped) and returns the first error. Windows
// already created when a later step fails are left as they are.
Status run_setup(const SetupSteps& steps);

}  // namespace zunri::desktop
