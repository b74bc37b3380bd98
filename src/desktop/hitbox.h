#pragma once
// The buddy page's interactive rectangles, shared between the UI thread (the `buddy_hitbox`
// command swaps the list; the input region is made from a copy) and, where the backend needs
// it, the tracker thread (which tests the cursor against it).

#include <mutex>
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
  // Swaps the whole list at once (UI thread, from the `buddy_hitbox` command).
  void replace(std::vector<Rect> rects) {
    std::lock_guard lock(mutex_);
    rects_ = std::move(rects);
  }

  // Whether any rectangle contains the point (tracker thread); holds the lock only for the walk.
  bool any_contains(double lx, double ly) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : rects_) {
      if (r.contains(lx, ly)) return true;
    }
    return false;
  }

  // A copy of the list (UI thread: the input region; tests).
  std::vector<Rect> snapshot() const {
    std::lock_guard lock(mutex_);
    return rects_;
  }

 private:
  mutable std::mutex mutex_;  // guards rects_; taken by the UI thread and the tracker thread
  std::vector<Rect> rects_;   // in the order the page sent them
};

}  // namespace zunri::desktop
