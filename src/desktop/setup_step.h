#pragma once
// The set-up step: creates what the user sees and starts the two background threads, in a
// fixed order; each step runs only when the ones before it succeeded.

#include <functional>

#include "support/result.h"

namespace zunri::desktop {

struct SetupSteps {
  std::function<Status()> create_main_window;
  std::function<Status()> create_buddy_window;
  std::function<Status()> create_tray;
  std::function<void()> start_tracker;      // on a thread of its own, never joined
  std::function<void()> start_update_task;  // on a thread of its own, never joined
};

// Runs the steps in order (an unset step is skipped) and returns the first error. Windows
// already created when a later step fails are left as they are.
Status run_setup(const SetupSteps& steps);

}  // namespace zunri::desktop
