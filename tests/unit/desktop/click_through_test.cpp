// The input-region road of the buddy's click-through: the region follows the list, the
// window's showing and its scale; nothing is polled.

#include "desktop/click_through.h"

#include <gtest/gtest.h>

#include "desktop/commands.h"
#include "desktop/input_region.h"
#include "fake/fake_platform.h"

namespace zunri::desktop {
namespace {

using nlohmann::json;
using Log = std::vector<std::string>;

// Input-region mode, the main window showing and the buddy at scale 2.0; the handler shares hitbox
// and gets a callback that does nothing.
struct Fixture {
  testing::FakePlatform platform;
  std::shared_ptr<Hitbox> hitbox = std::make_shared<Hitbox>();
  app::CommandHandler handler = make_command_handler(hitbox, [](platform::Platform&) {});

  Fixture() {
    platform.click_through = platform::ClickThroughMode::InputRegion;
    platform.windows["main"].visible = true;
    platform.windows["buddy"].scale_factor = 2.0;
  }

  // Clears the log, runs a command as from the buddy window and expects success. Returns only the
  // platform requests this call made.
  Log call(std::string_view name, json args) {
    platform.log.clear();
    app::InvokeBody body;
    body.json = std::move(args);
    auto result = handler(name, app::CommandContext{platform, "buddy", "buddy"}, body);
    EXPECT_TRUE(result && result->ok());
    return platform.log;
  }
};

TEST(ClickThrough, StartAppliesTheEmptyRegionAtOnce) {
  Fixture f;
  start_click_through(f.platform, f.hitbox);
  // The region is applied at start even when the list is empty, and nothing is posted for later.
  EXPECT_EQ(f.platform.log, Log{"set_input_region buddy []"});
  EXPECT_TRUE(f.platform.posted.empty());
}

TEST(ClickThrough, ScaleChangeOfTheBuddyWindowRecomputesTheRegion) {
  Fixture f;
  // At scale 2 the rect 0,0 100x50 becomes 0,0 201x101: each scaled size comes out one larger.
  f.hitbox->replace({{0, 0, 100, 50}});
  start_click_through(f.platform, f.hitbox);
  EXPECT_EQ(f.platform.log, Log{"set_input_region buddy [0,0 201x101]"});

  struct Case {
    platform::WindowEventKind kind;
    const char* label;
    Log requests;
  };
  const Case cases[] = {
      {platform::WindowEventKind::ScaleChanged, "buddy", {"set_input_region buddy [0,0 101x51]"}},
      {platform::WindowEventKind::ScaleChanged, "main", {}},
      {platform::WindowEventKind::Moved, "buddy", {}},
      {platform::WindowEventKind::Resized, "buddy", {}},
      {platform::WindowEventKind::Focused, "buddy", {}},
  };
  // After the scale drops to 1, only the buddy's ScaleChanged applies the region again, now as
  // 101x51. The main window's scale change and the buddy's other events request nothing.
  f.platform.windows["buddy"].scale_factor = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    f.platform.log.clear();
    f.platform.emit({c.kind, c.label, {}, {}, nullptr});
    EXPECT_EQ(f.platform.log, c.requests);
  }
}

TEST(ClickThrough, BuddyHitboxAppliesTheNewListScaled) {
  Fixture f;
  // A rect may be an object with x, y, w and h, or a four-number array. At scale 2, 10,20 100x50
  // gives 20,40 201x101, and 5.5x5 gives 12x11.
  EXPECT_EQ(f.call("buddy_hitbox", json::parse(R"({"rects":[{"x":10,"y":20,"w":100,"h":50},[0,0,5.5,5]]})")),
            Log{"set_input_region buddy [20,40 201x101; 0,0 12x11]"});
  EXPECT_EQ(f.platform.windows["buddy"].input_region->size(), 2u);
  EXPECT_EQ(f.call("buddy_hitbox", json::parse(R"({"rects":[]})")), Log{"set_input_region buddy []"});
}

TEST(ClickThrough, RefusedListLeavesTheRegionAlone) {
  Fixture f;
  f.platform.log.clear();
  app::InvokeBody body;
  // A three-number array refuses the whole list; no request is made and the stored region stays as
  // it was.
  body.json = json::parse(R"({"rects":[[1,2,3]]})");
  auto result = f.handler("buddy_hitbox", app::CommandContext{f.platform, "buddy", "buddy"}, body);
  ASSERT_TRUE(result && !result->ok());
  EXPECT_TRUE(f.platform.log.empty());
}

TEST(ClickThrough, ShowingTheBuddyAppliesTheRegionHidingDoesNot) {
  Fixture f;
  f.hitbox->replace({{1, 1, 1, 1}});
  // Showing applies the current list right after the show; hiding makes no region request.
  EXPECT_EQ(f.call("buddy_show", {{"visible", true}}),
            (Log{"show buddy", "set_input_region buddy [2,2 3x3]"}));
  EXPECT_EQ(f.call("buddy_show", {{"visible", false}}), Log{"hide buddy"});
}

TEST(ClickThrough, NothingWithoutABuddyWindowOrItsScale) {
  Fixture f;
  f.hitbox->replace({{1, 1, 1, 1}});
  // When the scale cannot be read, no region is set. Nor is one set once the buddy window is gone,
  // yet buddy_hitbox still succeeds.
  f.platform.failing = {"scale_factor"};
  refresh_buddy_input_region(f.platform, *f.hitbox);
  EXPECT_TRUE(f.platform.log.empty());
  f.platform.windows.erase("buddy");
  refresh_buddy_input_region(f.platform, *f.hitbox);
  EXPECT_EQ(f.call("buddy_hitbox", json::parse(R"({"rects":[[0,0,1,1]]})")), Log{});
}

TEST(ClickThrough, WholeWindowBackendsGetNoRegion) {
  Fixture f;
  // Whole-window backends still accept the list and show the buddy, but never get a region
  // request.
  f.platform.click_through = platform::ClickThroughMode::WholeWindow;
  EXPECT_EQ(f.call("buddy_hitbox", json::parse(R"({"rects":[[0,0,1,1]]})")), Log{});
  EXPECT_EQ(f.call("buddy_show", {{"visible", true}}), Log{"show buddy"});
}

}  // namespace
}  // namespace zunri::desktop
