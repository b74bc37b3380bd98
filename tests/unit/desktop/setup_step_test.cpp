/*
 * Checks that run_setup calls the SetupSteps callbacks in order, stops at the first creation step
 * whose Status fails and returns that Status, and skips callbacks that are null. Recorder builds
 * the steps so that each one appends its name to `ran`, and the tests compare that list with the
 * order they expect.
 */
#include "desktop/setup_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zunri::desktop {
namespace {

// Records each step as it runs; `failing` names the creation step that fails.
struct Recorder {
  std::vector<std::string> ran;
  std::string failing;

  SetupSteps steps() {
    // Only the three creation steps return a Status and can fail; the two start steps return
    // nothing, so only a creation step can stop the run.
    auto create = [this](std::string name) {
      return [this, name]() -> Status {
        ran.push_back(name);
        if (name == failing) return fail(name + " failed");
        return {};
      };
    };
    auto start = [this](std::string name) { return [this, name] { ran.push_back(name); }; };
    return {create("main"), create("buddy"), create("tray"), start("click-through"), start("update")};
  }
};

TEST(SetupStep, RunsEveryStepInOrder) {
  Recorder r;
  EXPECT_TRUE(run_setup(r.steps()).ok());
  EXPECT_EQ(r.ran, (std::vector<std::string>{"main", "buddy", "tray", "click-through", "update"}));
}

TEST(SetupStep, FirstFailureStopsTheFollowingSteps) {
  const struct {
    const char* failing;
    std::vector<std::string> ran;
  } cases[] = {
      {"main", {"main"}},
      {"buddy", {"main", "buddy"}},
      {"tray", {"main", "buddy", "tray"}},  // windows stay; no click-through, no update task
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    Recorder r;
    r.failing = c.failing;
    Status result = run_setup(r.steps());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), std::string(c.failing) + " failed");
    EXPECT_EQ(r.ran, c.ran);
  }
}

TEST(SetupStep, StepsNotYetProvidedAreSkipped) {
  Recorder r;
  SetupSteps steps = r.steps();
  // A null callback counts as done rather than as a failure, so with tray and update dropped the
  // run still succeeds with the other three steps.
  steps.create_tray = nullptr;
  steps.start_update_task = nullptr;
  EXPECT_TRUE(run_setup(steps).ok());
  EXPECT_EQ(r.ran, (std::vector<std::string>{"main", "buddy", "click-through"}));
}

}  // namespace
}  // namespace zunri::desktop
