#include "desktop/hitbox_tracker.h"

#include <optional>
#include <thread>

#include "desktop/buddy_window.h"

namespace zunri::desktop {
namespace {

// What one tick needs from the UI thread, gathered in a single round trip.
struct Snapshot {
  bool exists = false;
  std::optional<bool> visible;  // unset: the query failed
  std::optional<platform::CursorPosition> cursor;
  std::optional<platform::PhysicalPosition> inner_position;
  std::optional<double> scale;
};

}  // namespace

HitboxTracker::HitboxTracker(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox)
    : platform_(platform), hitbox_(std::move(hitbox)) {}

void HitboxTracker::tick() {
  Snapshot s;
  const bool ran = platform_.run_on_ui([this, &s] {
    s.exists = platform_.has_window(kBuddyLabel);
    if (!s.exists) return;
    if (auto visible = platform_.is_visible(kBuddyLabel)) s.visible = *visible;
    if (!s.visible.value_or(false)) return;
    if (auto cursor = platform_.cursor_position()) s.cursor = *cursor;
    if (auto position = platform_.inner_position(kBuddyLabel)) s.inner_position = *position;
    if (auto scale = platform_.scale_factor(kBuddyLabel)) s.scale = *scale;
  });
  if (!ran || !s.exists) return;
  if (!s.visible.value_or(false)) {
    memory_ = PassThrough::none;
    return;
  }
  if (!s.cursor || !s.inner_position || !s.scale) return;

  const double lx = (s.cursor->x - static_cast<double>(s.inner_position->x)) / *s.scale;
  const double ly = (s.cursor->y - static_cast<double>(s.inner_position->y)) / *s.scale;
  const PassThrough decision = hitbox_->any_contains(lx, ly) ? PassThrough::off : PassThrough::on;
  if (decision == memory_) return;
  // The request goes out after the lock is released; its result is ignored and the memory
  // takes the decision anyway (no retry until the decision changes or the window hides).
  const bool ignore = decision == PassThrough::on;
  platform::Platform* platform = &platform_;
  (void)platform_.post([platform, ignore] { (void)platform->set_ignore_cursor_events(kBuddyLabel, ignore); });
  memory_ = decision;
}

void start_hitbox_tracker(platform::Platform& platform, std::shared_ptr<const Hitbox> hitbox) {
  auto tracker = std::make_shared<HitboxTracker>(platform, std::move(hitbox));
  std::thread([tracker] {
    for (;;) {
      std::this_thread::sleep_for(kTrackerPeriod);
      tracker->tick();
    }
  }).detach();
}

}  // namespace zunri::desktop
