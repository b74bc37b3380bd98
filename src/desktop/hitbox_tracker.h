#pragma once
// The click-through tracker: 25 times a second it tests the cursor against the buddy page's
// rectangles and turns the buddy window's mouse pass-through on outside them and off inside,
// asking the window only when the decision changes (or once after it became visible again).

#include <chrono>
#include <memory>

#include "desktop/hitbox.h"
#include "platform/platform.h"

namespace zunri::desktop {

inline constexpr std::chrono::milliseconds kTrackerPeriod{40};

// The pass-through setting the tracker last asked the window for.
enum class PassThrough { none, on, off };

class HitboxTracker {
 public:
  HitboxTracker(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox);

  // One test (everything after the sleep). Called on the tracker thread; asks the UI thread
  // for all it needs in one round trip.
  void tick();

  // Tracker thread only (tests read it between ticks).
  PassThrough memory() const { return memory_; }

 private:
  platform::Platform& platform_;
  std::shared_ptr<const Hitbox> hitbox_;
  PassThrough memory_ = PassThrough::none;  // tracker thread only
};

// Starts the tracker on a thread of its own: sleep 40 ms, tick, forever. Never joined.
void start_hitbox_tracker(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox);

}  // namespace zunri::desktop
