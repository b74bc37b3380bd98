#pragma once
// Keeps the windows' pages up over a long run. A page whose web process ended (crashed or
// killed) is loaded again; a page whose service could not be reached shows the shell's own
// "can't reach Zunri" page in its place and is tried again by itself. Both wait a little longer
// after each failure in a row, so a page that keeps failing costs next to nothing. The buddy
// overlay floats over the user's desktop: while its page is away it shows nothing and lets
// every click through.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "desktop/hitbox.h"
#include "platform/platform.h"

namespace zunri::desktop {

// How long to wait before the next load after `failures` failures in a row (1 for the first).
std::chrono::milliseconds reload_after_crash_delay(int failures);
std::chrono::milliseconds retry_unreachable_delay(int failures);

// Crashes further apart than this are not "in a row".
inline constexpr std::chrono::seconds kCrashesInARow{60};

// Whether a failed load means the service could not be reached: an http(s) page that failed
// for want of a connection or over a refused certificate. Cancelled loads (a newer load, a
// navigation rule) and other failures are not.
bool means_unreachable(const platform::PageLoadEvent& event);

// What a window shows in place of a page whose service could not be reached.
enum class UnreachableView {
  Card,     // the "can't reach Zunri" page
  Nothing,  // a page that paints nothing, and an empty hitbox: the whole window lets clicks through
};
UnreachableView unreachable_view(std::string_view label);

// The shell's pages shown in place of an unreachable one.
struct UnreachablePages {
  std::string card;     // "can't reach Zunri"
  std::string nothing;  // transparent, empty
};

class PageRecovery {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `pages` gives each window's own page address, loaded after a crash when the view showed
  // no address of its own yet. `hitbox` is the buddy's list, emptied while its page is away. [UI]
  PageRecovery(platform::Platform& platform, std::map<std::string, std::string> pages,
               UnreachablePages unreachable, std::shared_ptr<Hitbox> hitbox,
               Clock now = std::chrono::steady_clock::now);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  void on_page_load(const platform::PageLoadEvent& event);

 private:
  struct Window {
    int crashes_in_a_row = 0;
    std::chrono::steady_clock::time_point last_crash;
    int unreachable_in_a_row = 0;
    uint64_t pending = 0;  // the scheduled load still wanted; older ones do nothing
  };
  void schedule_load(const std::string& label, const std::string& url, std::chrono::milliseconds delay);

  platform::Platform& platform_;
  std::map<std::string, std::string> pages_;
  UnreachablePages unreachable_;
  std::shared_ptr<Hitbox> hitbox_;
  Clock now_;
  std::map<std::string, Window> windows_;
  uint64_t next_load_ = 0;
  // Scheduled loads hold this weakly: none runs once the recovery is gone.
  std::shared_ptr<PageRecovery*> alive_;
};

// Watches every window's page loads for the rest of the run, with the shell's own pages.
void install_page_recovery(platform::Platform& platform, std::map<std::string, std::string> pages,
                           std::shared_ptr<Hitbox> hitbox);

}  // namespace zunri::desktop
