/*
 * Tests the pure placement and recording rules of window_state. corner_on_monitor decides whether
 * a saved rectangle has a corner on a monitor. restore_position picks where to put a window back
 * from the current monitor list. record_move, record_resize and record_live_size update a
 * WindowState as the window changes. Each rule is checked by a table of named cases run under
 * SCOPED_TRACE, built with helpers that set only the members a case cares about.
 */
#include "persist/window_state.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "unit/printers.h"

namespace zunri::persist {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;

// Sets only size and position. prev_x, prev_y and the flags keep their defaults, so two rects
// compare equal only if those defaults match as well.
WindowState rect(uint32_t w, uint32_t h, int32_t x, int32_t y) {
  WindowState s;
  s.width = w;
  s.height = h;
  s.x = x;
  s.y = y;
  return s;
}

// Sets the position from before the last move and the maximized flag on a copy of `s`, leaving
// size and position alone.
WindowState with_prev(WindowState s, int32_t prev_x, int32_t prev_y, bool maximized = false) {
  s.prev_x = prev_x;
  s.prev_y = prev_y;
  s.maximized = maximized;
  return s;
}

// Every monitor has the same name and a scale of 1.0, so cases differ only in position and size.
Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h) { return Monitor{"m", {x, y}, {w, h}, 1.0}; }

// Used to place rectangles and monitors at the ends of the int32 range, where adding a width to an
// x would overflow 32 bits.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Corners are (x, y), (x+w, y), (x, y+h) and (x+w, y+h), with no minus one. A corner is on the
// monitor when it falls on one of its pixels, which is x 0..1919 and y 0..1079 for the 1920x1080
// screen. For example, rect(100,100,-100,-100) has its bottom-right corner at (0,0), which is on
// the screen, while rect(99,99,...) ends at (-1,-1), which is not.
TEST(WindowStateRule, ACornerOnTheMonitorPlacesTheRectangleOnIt) {
  const Monitor screen = monitor(0, 0, 1920, 1080);
  struct Case {
    const char* name;
    WindowState saved;
    Monitor monitor;
    bool on;
  };
  // The spanning case covers the whole screen, but its corners (-1000,-1000), (3000,-1000),
  // (-1000,2000) and (3000,2000) are all off it, so it is false. In the wrap case, kMax-10+20
  // would wrap in 32 bits to near kMin and land on the monitor at kMin, so the sum must not be
  // taken in int32. An empty rectangle at (5,5) has all four corners at (5,5). An empty monitor
  // holds no pixel.
  const Case cases[] = {
      {"wholly inside", rect(800, 600, 100, 100), screen, true},
      {"top-left corner on the monitor's top-left pixel", rect(10, 10, 0, 0), screen, true},
      {"only the top-right corner on it", rect(100, 100, -50, 500), screen, true},
      {"only the bottom-left corner on it", rect(100, 100, 1900, -50), screen, true},
      {"only the bottom-right corner on it", rect(100, 100, -100, -100), screen, true},
      {"bottom-right corner one pixel short of the monitor", rect(99, 99, -100, -100), screen, false},
      {"left edge on the monitor's right edge", rect(100, 100, 1920, 0), screen, false},
      {"top edge on the monitor's bottom edge", rect(100, 100, 0, 1080), screen, false},
      {"last pixel column", rect(100, 100, 1919, 0), screen, true},
      {"last pixel row", rect(100, 100, 0, 1079), screen, true},
      {"spanning the monitor with every corner outside", rect(4000, 3000, -1000, -1000), screen, false},
      {"on a monitor left of the primary one", rect(1000, 700, -1500, 100), monitor(-1920, 0, 1920, 1080), true},
      {"on a monitor above the primary one", rect(500, 400, 200, -900), monitor(0, -1080, 1920, 1080), true},
      {"far away", rect(1280, 800, 5000, 3000), screen, false},
      {"empty rectangle on the monitor", rect(0, 0, 5, 5), screen, true},
      {"empty monitor", rect(100, 100, 0, 0), monitor(0, 0, 0, 0), false},
      {"rectangle at the end of the 32-bit range does not wrap around", rect(20, 10, kMax - 10, 0),
       monitor(kMin, 0, 100, 100), false},
      {"monitor at the end of the 32-bit range", rect(10, 10, kMax - 5, kMax - 5), monitor(kMax - 10, kMax - 10, 100, 100),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(corner_on_monitor(c.saved, c.monitor), c.on);
  }
}

// restore_position gives nullopt unless a corner of the saved rectangle is on one of the monitors,
// which an empty list never satisfies. Otherwise it gives x and y, or prev_x and prev_y when
// maximized. The monitor test always uses the saved rectangle: with the rectangle at (0,0) on
// screen, prev (9000,9000) is returned even though it is off every monitor.
TEST(WindowStateRule, RestorePositionFollowsTheMonitorsAndTheMaximizedState) {
  const std::vector<Monitor> one = {monitor(0, 0, 1920, 1080)};
  const std::vector<Monitor> two = {monitor(0, 0, 1920, 1080), monitor(1920, 0, 2560, 1440)};
  struct Case {
    const char* name;
    WindowState saved;
    std::vector<Monitor> monitors;
    std::optional<PhysicalPosition> target;
  };
  const Case cases[] = {
      {"on the monitor: its saved position", with_prev(rect(1280, 800, 320, 140), 300, 100), one, PhysicalPosition{320, 140}},
      {"on the second monitor", rect(800, 600, 2500, 300), two, PhysicalPosition{2500, 300}},
      {"second monitor detached: nowhere", rect(800, 600, 2500, 300), one, std::nullopt},
      {"no monitor at all: nowhere", rect(800, 600, 10, 20), {}, std::nullopt},
      {"maximized: the position from before maximizing", with_prev(rect(1280, 800, 0, 0), 320, 140, true), one,
       PhysicalPosition{320, 140}},
      {"maximized, its corner on no monitor: nowhere", with_prev(rect(1280, 800, 4000, 4000), 100, 100, true), one,
       std::nullopt},
      {"maximized: the test is the saved rectangle's, not the earlier position's",
       with_prev(rect(1280, 800, 0, 0), 9000, 9000, true), one, PhysicalPosition{9000, 9000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = restore_position(c.saved, c.monitors);
    // Asserted first, so the dereferences below run only when both sides hold a position.
    ASSERT_EQ(target.has_value(), c.target.has_value());
    if (target) {
      EXPECT_EQ(target->x, c.target->x);
      EXPECT_EQ(target->y, c.target->y);
    }
  }
}

// A move that changes the position shifts the old x, y into prev: from (10,20) with prev (1,2), a
// move to (50,60) leaves prev (10,20). A move to the same point leaves prev (1,2). A move to (0,0)
// when maximizing is recorded like any other move, which is why the earlier position survives in
// prev. record_resize takes any size, including 0x0. record_live_size keeps 800x600 when either
// side is 0. Neither resize touches the position or prev.
TEST(WindowStateRule, WhatAMoveOrResizeRecords) {
  const WindowState start = with_prev(rect(800, 600, 10, 20), 1, 2);
  enum class Kind { Move, Resize, LiveSize };
  struct Case {
    const char* name;
    Kind kind;
    PhysicalPosition position;  // Move
    PhysicalSize size;          // Resize, LiveSize
    WindowState after;
  };
  const Case cases[] = {
      {"move: the old position kept", Kind::Move, {50, 60}, {}, with_prev(rect(800, 600, 50, 60), 10, 20)},
      {"move into a monitor's corner (maximizing)", Kind::Move, {0, 0}, {}, with_prev(rect(800, 600, 0, 0), 10, 20)},
      {"move along one axis", Kind::Move, {10, 99}, {}, with_prev(rect(800, 600, 10, 99), 10, 20)},
      {"move to the same position changes nothing", Kind::Move, {10, 20}, {}, start},
      {"move to negative coordinates", Kind::Move, {-1500, -30}, {}, with_prev(rect(800, 600, -1500, -30), 10, 20)},
      {"resize: the new size", Kind::Resize, {}, {1000, 700}, with_prev(rect(1000, 700, 10, 20), 1, 2)},
      {"resize to zero is what the window reported", Kind::Resize, {}, {0, 0}, with_prev(rect(0, 0, 10, 20), 1, 2)},
      {"live size taken", Kind::LiveSize, {}, {1000, 700}, with_prev(rect(1000, 700, 10, 20), 1, 2)},
      {"live width 0: previous size kept", Kind::LiveSize, {}, {0, 500}, start},
      {"live height 0: previous size kept", Kind::LiveSize, {}, {500, 0}, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of start, so no case sees another's changes.
    WindowState record = start;
    switch (c.kind) {
      case Kind::Move: record_move(record, c.position); break;
      case Kind::Resize: record_resize(record, c.size); break;
      case Kind::LiveSize: record_live_size(record, c.size); break;
    }
    EXPECT_EQ(record, c.after);
  }
}

}  // namespace
}  // namespace zunri::persist
