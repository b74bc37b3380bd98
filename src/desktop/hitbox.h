#pragma once
// The buddy page's interactive rectangles, on the UI thread: the `buddy_hitbox` command swaps
// the list, the input region is made from a copy.

#include <utility>
#include <vector>

namespace zunri::desktop {

// One rectangle in logical pixels of the buddy window's client area.
struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const Rect&) const = default;

  // All four edges count as inside; plain floating-point comparisons, so a negative size
  // never matches and any NaN makes the answer false.
  bool contains(double px, double py) const { return px >= x && x + w >= px && py >= y && y + h >= py; }
};

class Hitbox {
 public:
  // Swaps the whole list at once (from the `buddy_hitbox` command).
  void replace(std::vector<Rect> rects) { rects_ = std::move(rects); }

  // A copy of the list (the input region; tests).
  std::vector<Rect> snapshot() const { return rects_; }

 private:
  std::vector<Rect> rects_;  // in the order the page sent them
};

}  // namespace zunri::desktop
