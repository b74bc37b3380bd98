/*
 * Drives HitboxTracker over a FakePlatform to check how it switches click-through for the buddy
 * window. A tick reads visibility, cursor, inner position and scale, turns the physical cursor
 * into logical coordinates relative to the window and tests them against the Hitbox rectangles. It
 * posts a set_ignore_cursor_events request only when the decision differs from the remembered
 * PassThrough. Fixture::tick clears the log, ticks, runs the posted work and returns what was
 * logged. Memory none means no decision is remembered, so the next tick that can decide sends one.
 */
#include "desktop/hitbox_tracker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fake/fake_platform.h"
#include "unit/printers.h"

namespace zunri::desktop {
namespace {

struct Fixture {
  testing::FakePlatform platform;
  std::shared_ptr<Hitbox> hitbox = std::make_shared<Hitbox>();
  HitboxTracker tracker{platform, hitbox};

  // The buddy sits at physical (300, 200) with scale 2 and one logical 100x50 rectangle, so
  // physical cursor (500, 300) maps to ((500-300)/2, (300-200)/2) = (100, 50), the far corner.
  Fixture() {
    auto& buddy = platform.windows["buddy"];
    buddy.visible = true;
    buddy.inner_position = {300, 200};
    buddy.scale_factor = 2.0;
    hitbox->replace({{0, 0, 100, 50}});
  }
  // One tick, then the requests it sent (posted to the UI thread).
  std::vector<std::string> tick() {
    platform.log.clear();
    tracker.tick();
    // Requests are posted to the UI thread, so they only reach the log once the posted work runs.
    platform.run_posted();
    return platform.log;
  }
  void cursor(double x, double y) { platform.cursor = {x, y}; }
};

const std::vector<std::string> kOn = {"set_ignore_cursor_events buddy true"};
const std::vector<std::string> kOff = {"set_ignore_cursor_events buddy false"};
const std::vector<std::string> kNone = {};

TEST(Tracker, CornerAtScaleTwoIsInsideAndOnePixelBeyondIsOutside) {
  Fixture f;
  f.cursor(500, 300);  // logical (100, 50): the corner
  // The rectangle's edges count as inside, so the corner turns pass-through off.
  EXPECT_EQ(f.tick(), kOff);
  EXPECT_EQ(f.tracker.memory(), PassThrough::off);
  // x 501 gives logical (501-300)/2 = 100.5, just past the right edge.
  f.cursor(501, 300);
  EXPECT_EQ(f.tick(), kOn);
  EXPECT_EQ(f.tracker.memory(), PassThrough::on);
}

TEST(Tracker, StateTable) {
  struct Case {
    const char* what;
    PassThrough before;
    std::function<void(Fixture&)> set_up;
    std::vector<std::string> requests;
    PassThrough after;
  };
  auto inside = [](Fixture& f) { f.cursor(400, 250); };
  auto outside = [](Fixture& f) { f.cursor(100, 100); };
  // A hidden window or a failed visibility query resets memory to none without a request, so
  // showing again resends the decision. Failed cursor, position or scale queries leave memory as
  // it was. A failed request still updates memory.
  const Case cases[] = {
      {"no buddy window", PassThrough::on, [](Fixture& f) { f.platform.windows.erase("buddy"); }, kNone,
       PassThrough::on},
      {"hidden", PassThrough::off, [](Fixture& f) { f.platform.windows["buddy"].visible = false; }, kNone,
       PassThrough::none},
      {"visibility query fails", PassThrough::on, [](Fixture& f) { f.platform.failing = {"is_visible"}; }, kNone,
       PassThrough::none},
      {"cursor query fails", PassThrough::on,
       [&](Fixture& f) {
         inside(f);
         f.platform.cursor_query_fails = true;
       },
       kNone, PassThrough::on},
      {"position query fails", PassThrough::on,
       [&](Fixture& f) {
         inside(f);
         f.platform.failing = {"inner_position"};
       },
       kNone, PassThrough::on},
      {"scale query fails", PassThrough::none,
       [&](Fixture& f) {
         inside(f);
         f.platform.failing = {"scale_factor"};
       },
       kNone, PassThrough::none},
      {"none, outside", PassThrough::none, outside, kOn, PassThrough::on},
      {"none, inside", PassThrough::none, inside, kOff, PassThrough::off},
      {"on, inside", PassThrough::on, inside, kOff, PassThrough::off},
      {"off, outside", PassThrough::off, outside, kOn, PassThrough::on},
      {"on, outside", PassThrough::on, outside, kNone, PassThrough::on},
      {"off, inside", PassThrough::off, inside, kNone, PassThrough::off},
      {"request fails: memory still takes the decision", PassThrough::on,
       [&](Fixture& f) {
         inside(f);
         f.platform.failing = {"set_ignore_cursor_events"};
       },
       kOff, PassThrough::off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // Bring the memory to `before` with a plain tick.
    if (c.before == PassThrough::on) {
      outside(f);
      f.tick();
    } else if (c.before == PassThrough::off) {
      inside(f);
      f.tick();
    }
    // none needs no priming tick because a new tracker starts with memory none.
    ASSERT_EQ(f.tracker.memory(), c.before);
    c.set_up(f);
    EXPECT_EQ(f.tick(), c.requests);
    EXPECT_EQ(f.tracker.memory(), c.after);
  }
}

TEST(Tracker, EmptyListTurnsPassThroughOnOnceThenStaysQuiet) {
  Fixture f;
  // With no rectangles the cursor is never inside, so the first tick turns pass-through on and
  // later ticks send nothing because the decision does not change.
  f.hitbox->replace({});
  f.cursor(400, 250);
  EXPECT_EQ(f.tick(), kOn);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.tick(), kNone);
}

TEST(Tracker, HidingAndShowingResendsTheDecisionOnce) {
  Fixture f;
  f.cursor(100, 100);
  EXPECT_EQ(f.tick(), kOn);
  f.platform.windows["buddy"].visible = false;
  // Hiding resets memory to none, which is why showing the window again sends on once more.
  EXPECT_EQ(f.tick(), kNone);
  EXPECT_EQ(f.tick(), kNone);
  f.platform.windows["buddy"].visible = true;
  EXPECT_EQ(f.tick(), kOn);
  EXPECT_EQ(f.tick(), kNone);
}

TEST(Tracker, ReplacingTheListUnderTheCursorSwitchesToPassThrough) {
  Fixture f;
  f.cursor(400, 250);
  EXPECT_EQ(f.tick(), kOff);
  // Cursor (400, 250) is logical (50, 25), which the new rectangle at (200, 200) does not hold, so
  // the next tick switches pass-through on.
  f.hitbox->replace({{200, 200, 10, 10}});
  EXPECT_EQ(f.tick(), kOn);
}

TEST(Tracker, EdgesNegativeSizesAndNaN) {
  struct Case {
    Rect rect;
    double lx, ly;
    bool inside;
  };
  const double nan = std::nan("");
  // A negative width matches nothing, a zero size matches its single point, a zero width still
  // matches along its height, and a NaN coordinate matches nothing.
  const Case cases[] = {
      {{0, 0, 100, 50}, 0, 0, true},     {{0, 0, 100, 50}, 100, 50, true},  {{0, 0, 100, 50}, 100.5, 50, false},
      {{0, 0, -10, 50}, 0, 0, false},    {{10, 10, 0, 0}, 10, 10, true},    {{10, 10, 0, 5}, 10, 12, true},
      {{nan, 0, 10, 10}, 5, 5, false},   {{-50, -50, 100, 100}, -10, -10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lx) + "," + std::to_string(c.ly));
    Fixture f;
    // Scale 1 and origin (0, 0) make the cursor's logical coordinates equal its physical ones.
    f.platform.windows["buddy"].scale_factor = 1.0;
    f.platform.windows["buddy"].inner_position = {0, 0};
    f.hitbox->replace({c.rect});
    f.cursor(c.lx, c.ly);
    EXPECT_EQ(f.tick(), c.inside ? kOff : kOn);
  }
}

TEST(Tracker, AnyMatchingRectangleMakesItInteractive) {
  Fixture f;
  // Only the second rectangle holds logical (10, 5) = ((320-300)/2, (210-200)/2), and one match is
  // enough to make the window interactive.
  f.hitbox->replace({{200, 200, 1, 1}, {0, 0, 100, 50}, {-5, -5, 1, 1}});
  f.cursor(320, 210);  // logical (10, 5)
  EXPECT_EQ(f.tick(), kOff);
}

}  // namespace
}  // namespace zunri::desktop
