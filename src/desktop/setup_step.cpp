/*
 * Runs the three creation steps in order and stops at the first failed Status. The two start steps
 * run only after that, and their results are not checked.
 */
#include "desktop/setup_step.h"

namespace zunri::desktop {

Status run_setup(const SetupSteps& steps) {
  for (const auto* create : {&steps.create_main_window, &steps.create_buddy_window, &steps.create_tray}) {
    if (!*create) continue;
    if (Status made = (*create)(); !made) return made;
  }
  if (steps.start_click_through) steps.start_click_through();
  if (steps.start_update_task) steps.start_update_task();
  return {};
}

}  // namespace zunri::desktop
