/*
 * Checks input_region, which turns logical rectangles and a display scale into the physical pixel
 * rectangles of a window's input region. The table pins down the rounding: each edge is multiplied
 * by the scale, the left and top edges are floored, and the right and bottom edge pixels are
 * included, so width = floor(right) - floor(left) + 1. Rectangles that cannot match a cursor are
 * dropped: negative sizes, NaN, or edges at an infinity. A scale that is zero, negative, NaN or
 * infinite gives an empty region. The second test compares the region with Rect::contains pixel by
 * pixel.
 */
#include "desktop/input_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "unit/printers.h"

namespace zunri::desktop {
namespace {

using platform::PhysicalRect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(InputRegion, RectanglesScaledEdgesIncludedRoundedOutward) {
  struct Case {
    const char* what;
    double scale;
    std::vector<Rect> rects;
    std::vector<PhysicalRect> region;
  };
  // Worked cases: scale 1.5 on {10, 10, 10, 10} puts the left edge at 15 and the right edge at 30,
  // so the width is 30 - 15 + 1 = 16. At scale 1, {10.5, 20.25, 30, 40.5} has a right edge of
  // 40.5, which floors to 40, so the width is 40 - 10 + 1 = 31.
  const Case cases[] = {
      {"empty list: every click falls through", 1, {}, {}},
      {"scale 1: the right and bottom edge pixels are inside", 1, {{0, 0, 100, 50}}, {{0, 0, 101, 51}}},
      {"scale 2: pixel 200 (the corner) is inside, 201 is not", 2, {{0, 0, 100, 50}}, {{0, 0, 201, 101}}},
      {"scale 2, offset", 2, {{320, 240, 160, 160}}, {{640, 480, 321, 321}}},
      {"fractional edges at scale 1 round outward", 1, {{10.5, 20.25, 30, 40.5}}, {{10, 20, 31, 41}}},
      {"fractional edges at scale 2 round outward", 2, {{10.25, 0.75, 0.5, 0.5}}, {{20, 1, 2, 2}}},
      {"fractional scale", 1.5, {{10, 10, 10, 10}}, {{15, 15, 16, 16}}},
      {"zero width: the edge line only", 1, {{5, 5, 0, 10}}, {{5, 5, 1, 11}}},
      {"zero size: one pixel", 2, {{5, 5, 0, 0}}, {{10, 10, 1, 1}}},
      {"negative coordinates round toward minus infinity", 1, {{-10.5, -3, 5, 5}}, {{-11, -3, 6, 6}}},
      {"negative width never matches", 1, {{10, 10, -1, 5}}, {}},
      {"negative height never matches", 1, {{10, 10, 5, -0.5}}, {}},
      {"NaN x", 1, {{kNaN, 0, 10, 10}}, {}},
      {"NaN y", 1, {{0, kNaN, 10, 10}}, {}},
      {"NaN w", 1, {{0, 0, kNaN, 10}}, {}},
      {"NaN h", 1, {{0, 0, 10, kNaN}}, {}},
      {"infinite width reaches far beyond any window", 1, {{0, 0, kInf, 10}}, {{0, 0, (1u << 24) + 1, 11}}},
      {"minus infinity plus infinity is NaN", 1, {{-kInf, 0, kInf, 10}}, {}},
      {"a left edge at infinity matches no cursor", 1, {{kInf, 0, 1, 10}}, {}},
      {"a right edge at minus infinity matches no cursor", 1, {{0, 0, -kInf, 10}}, {}},
      {"the rectangles that can match, in order",
       1,
       {{0, 0, 10, 10}, {0, 0, -5, 5}, {20, 20, 5, 5}},
       {{0, 0, 11, 11}, {20, 20, 6, 6}}},
      {"scale 0: nothing", 0, {{0, 0, 10, 10}}, {}},
      {"negative scale: nothing", -1, {{0, 0, 10, 10}}, {}},
      {"NaN scale: nothing", kNaN, {{0, 0, 10, 10}}, {}},
      {"infinite scale: nothing", kInf, {{0, 0, 10, 10}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(input_region(c.rects, c.scale), c.region);
  }
}

// Half-open test on the region: pixel px lies in r when r.x <= px < r.x + width. Width and height
// are widened to int64_t before the addition.
bool in_region(const std::vector<PhysicalRect>& region, int64_t px, int64_t py) {
  for (const auto& r : region) {
    if (px >= r.x && px < r.x + static_cast<int64_t>(r.width) && py >= r.y &&
        py < r.y + static_cast<int64_t>(r.height)) {
      return true;
    }
  }
  return false;
}

// The region agrees with the hit test: every cursor position the test accepts lies on a
// pixel of the region, and every pixel of the region touches the rectangle (rounded outward,
// never more than one pixel beyond it).
TEST(InputRegion, AgreesWithTheHitTestAtEveryPixel) {
  const Rect rects[] = {{3, 4, 10, 7}, {2.5, 3.25, 7.75, 0}, {0.4, 0.6, 4.2, 5.1}, {-2, -2, 3, 3}};
  for (double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    for (const Rect& r : rects) {
      SCOPED_TRACE(::testing::Message()
                   << "scale " << scale << ", rect " << r.x << "," << r.y << " " << r.w << "x" << r.h);
      const auto region = input_region({&r, 1}, scale);
      // The range -10 to 59 encloses every rectangle above at every listed scale, so pixels on
      // both sides of each edge are tried.
      for (int px = -10; px < 60; ++px) {
        for (int py = -10; py < 60; ++py) {
          // Maps the pixel to its logical position by dividing by the scale, the point the hit
          // test sees.
          const double lx = px / scale;
          const double ly = py / scale;
          const bool hit = r.contains(lx, ly);
          // A pixel touches the rectangle when its right side px + 1 lies past the scaled left
          // edge and its left side px is at or before the scaled right edge; rows work the same
          // way. At scale 2 with x from 0 to 100, pixel 200 touches and 201 does not.
          const bool touches = px + 1 > r.x * scale && px <= (r.x + r.w) * scale && py + 1 > r.y * scale &&
                               py <= (r.y + r.h) * scale;
          // The first check lets the region hold pixels the hit test rejects; the second pins the
          // region to exactly the touching pixels.
          EXPECT_TRUE(!hit || in_region(region, px, py)) << "pixel " << px << "," << py;
          EXPECT_EQ(in_region(region, px, py), touches) << "pixel " << px << "," << py;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zunri::desktop
