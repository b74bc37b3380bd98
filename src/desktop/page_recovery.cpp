#include "desktop/page_recovery.h"

#include <algorithm>
#include <cstdio>

#include "desktop/buddy_window.h"
#include "desktop/input_region.h"
#include "desktop_pages.h"

namespace zunri::desktop {
namespace {

using std::chrono::milliseconds;

// Doubling from `first`, never above `cap`.
milliseconds doubling(int failures, milliseconds first, milliseconds cap) {
  milliseconds delay = first;
  for (int i = 1; i < failures && delay < cap; ++i) delay *= 2;
  return std::min(delay, cap);
}

bool is_web_address(const std::string& url) {
  return url.rfind("https:", 0) == 0 || url.rfind("http:", 0) == 0;
}

}  // namespace

// A crashed page comes back at once; one that keeps crashing is loaded at most every 30 s.
milliseconds reload_after_crash_delay(int failures) {
  return failures <= 1 ? milliseconds(250) : doubling(failures - 1, milliseconds(1000), milliseconds(30000));
}

// The first try again after a second, then 2, 4, 8, 16 and every 30 s while the service is away.
milliseconds retry_unreachable_delay(int failures) {
  return doubling(failures, milliseconds(1000), milliseconds(30000));
}

bool means_unreachable(const platform::PageLoadEvent& event) {
  if (event.kind != platform::PageLoadEventKind::Failed || !is_web_address(event.url)) return false;
  return event.failure == platform::LoadFailureKind::Network ||
         event.failure == platform::LoadFailureKind::Certificate;
}

UnreachableView unreachable_view(std::string_view label) {
  // A card over the user's desktop, in a window they cannot close, would be in their way.
  return label == kBuddyLabel ? UnreachableView::Nothing : UnreachableView::Card;
}

PageRecovery::PageRecovery(platform::Platform& platform, std::map<std::string, std::string> pages,
                           UnreachablePages unreachable, std::shared_ptr<Hitbox> hitbox, Clock now)
    : platform_(platform),
      pages_(std::move(pages)),
      unreachable_(std::move(unreachable)),
      hitbox_(std::move(hitbox)),
      now_(std::move(now)),
      alive_(std::make_shared<PageRecovery*>(this)) {}

void PageRecovery::on_page_load(const platform::PageLoadEvent& event) {
  Window& window = windows_[event.label];
  switch (event.kind) {
    case platform::PageLoadEventKind::Committed:
      // The service answered: whatever was scheduled is moot.
      window.unreachable_in_a_row = 0;
      window.pending = 0;
      return;
    case platform::PageLoadEventKind::ProcessGone: {
      const auto now = now_();
      if (window.crashes_in_a_row > 0 && now - window.last_crash > kCrashesInARow)
        window.crashes_in_a_row = 0;
      window.last_crash = now;
      ++window.crashes_in_a_row;
      std::string url = event.url;
      if (url.empty()) {
        const auto page = pages_.find(event.label);
        if (page == pages_.end()) return;
        url = page->second;
      }
      schedule_load(event.label, url, reload_after_crash_delay(window.crashes_in_a_row));
      return;
    }
    case platform::PageLoadEventKind::Failed:
      if (!means_unreachable(event)) return;
      ++window.unreachable_in_a_row;
      if (unreachable_view(event.label) == UnreachableView::Card) {
        (void)platform_.show_error_page(event.label, unreachable_.card, event.url);
      } else {
        // The page that reported the rectangles is gone: nothing may catch clicks until the
        // page is back and reports again. (Without a page of ours the engine shows its own.)
        (void)platform_.show_error_page(event.label, unreachable_.nothing, event.url);
        if (hitbox_) {
          hitbox_->replace({});
          refresh_buddy_input_region(platform_, *hitbox_);
        }
      }
      schedule_load(event.label, event.url, retry_unreachable_delay(window.unreachable_in_a_row));
      return;
  }
}

void PageRecovery::schedule_load(const std::string& label, const std::string& url,
                                 std::chrono::milliseconds delay) {
  const uint64_t load = ++next_load_;
  windows_[label].pending = load;
  std::weak_ptr<PageRecovery*> alive = alive_;
  platform_.post_after(delay, [alive, label, url, load] {
    const auto self = alive.lock();
    if (!self) return;
    PageRecovery& recovery = **self;
    auto window = recovery.windows_.find(label);
    if (window == recovery.windows_.end() || window->second.pending != load) return;
    window->second.pending = 0;
    (void)recovery.platform_.load_url(label, url);
  });
}

void install_page_recovery(platform::Platform& platform, std::map<std::string, std::string> pages,
                           std::shared_ptr<Hitbox> hitbox) {
  UnreachablePages unreachable{std::string(embedded::kUnreachableHtml),
                               std::string(embedded::kBuddyUnreachableHtml)};
  auto recovery =
      std::make_shared<PageRecovery>(platform, std::move(pages), std::move(unreachable), std::move(hitbox));
  platform.add_page_load_listener(
      [recovery](const platform::PageLoadEvent& event) { recovery->on_page_load(event); });
}

}  // namespace zunri::desktop
