/*
 * Tests PageRecovery, which reacts to page load events from labelled windows. When a web process
 * ends, it loads the page again after a short delay. When a web page cannot reach its service, it
 * shows a replacement page and schedules another load. Delays double with each failure in a row
 * and stop at 30 seconds, and each window keeps its own count. Loads are queued as delayed tasks
 * on the FakePlatform and happen only when a test calls run_delayed. A later event for the same
 * window replaces or cancels the queued load. Time comes from a clock callback that returns the
 * fixture's now, so tests move time by changing it.
 */
#include "desktop/page_recovery.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::desktop {
namespace {

using platform::LoadFailureKind;
using platform::PageLoadEvent;
using platform::PageLoadEventKind;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kMainPage = "https://localhost:8443/web/";
constexpr const char* kBuddyPage = "https://localhost:8443/web/?buddy=desktop";

// Builds a PageLoadEvent; failure defaults to Other, which is never treated as unreachable.
PageLoadEvent event(PageLoadEventKind kind, std::string label, std::string url,
                    LoadFailureKind failure = LoadFailureKind::Other) {
  PageLoadEvent e;
  e.kind = kind;
  e.label = std::move(label);
  e.url = std::move(url);
  e.failure = failure;
  return e;
}

// A failed load of kind Network, the form of an unreachable service used through these tests.
PageLoadEvent unreachable(std::string label, std::string url) {
  return event(PageLoadEventKind::Failed, std::move(label), std::move(url), LoadFailureKind::Network);
}

// Short HTML bodies passed as UnreachablePages, card first, so the tests can tell which of the two
// was shown.
constexpr const char* kCard = "<p>can't reach</p>";
constexpr const char* kNothing = "<p></p>";

struct Fixture {
  testing::FakePlatform platform;
  std::chrono::steady_clock::time_point now{seconds(1000)};
  std::shared_ptr<Hitbox> hitbox = std::make_shared<Hitbox>();
  std::unique_ptr<PageRecovery> recovery;

  Fixture() {
    platform.windows["main"].visible = true;
    platform.windows["buddy"].visible = false;
    // Maps each label to the page loaded when an event gives no address; other labels have no
    // page.
    recovery = std::make_unique<PageRecovery>(
        platform, std::map<std::string, std::string>{{"main", kMainPage}, {"buddy", kBuddyPage}},
        UnreachablePages{kCard, kNothing}, hitbox, [this] { return now; });
  }
  void emit(const PageLoadEvent& e) { recovery->on_page_load(e); }
  // Only the delays of the queued tasks, in queue order; the tasks stay queued.
  std::vector<milliseconds> delays() const {
    std::vector<milliseconds> out;
    for (const auto& [delay, task] : platform.delayed) out.push_back(delay);
    return out;
  }
};

TEST(PageRecoveryDelays, GrowAfterEachFailureInARowUpToHalfAMinute) {
  struct Case {
    int failures;
    milliseconds crash;
    milliseconds unreachable;
  };
  // Crash delays: 250 ms, then 1 s doubling to 16 s, then the 30 s cap. Unreachable delays: 1 s
  // doubling to 16 s, then the cap. A count of 1 << 30 still gives the cap.
  const Case cases[] = {
      {1, milliseconds(250), milliseconds(1000)},          {2, milliseconds(1000), milliseconds(2000)},
      {3, milliseconds(2000), milliseconds(4000)},         {4, milliseconds(4000), milliseconds(8000)},
      {5, milliseconds(8000), milliseconds(16000)},        {6, milliseconds(16000), milliseconds(30000)},
      {7, milliseconds(30000), milliseconds(30000)},       {40, milliseconds(30000), milliseconds(30000)},
      {1 << 30, milliseconds(30000), milliseconds(30000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    EXPECT_EQ(reload_after_crash_delay(c.failures), c.crash);
    EXPECT_EQ(retry_unreachable_delay(c.failures), c.unreachable);
  }
}

TEST(PageRecoveryRule, OnlyWebPagesThatFoundNoServiceCountAsUnreachable) {
  struct Case {
    PageLoadEvent event;
    bool unreachable;
  };
  // An event counts only when it is Failed with a Network or Certificate failure on an http or
  // https URL. The failure field of Committed and ProcessGone events is ignored.
  const Case cases[] = {
      {unreachable("main", kMainPage), true},
      {unreachable("buddy", "http://localhost/web/"), true},
      {event(PageLoadEventKind::Failed, "main", kMainPage, LoadFailureKind::Certificate), true},
      {event(PageLoadEventKind::Failed, "main", kMainPage, LoadFailureKind::Cancelled), false},
      {event(PageLoadEventKind::Failed, "main", kMainPage, LoadFailureKind::Other), false},
      {unreachable("main", "mailto:a@b.c"), false},
      {unreachable("main", "zunri://localhost/index.html"), false},
      {unreachable("main", ""), false},
      {event(PageLoadEventKind::Committed, "main", kMainPage, LoadFailureKind::Network), false},
      {event(PageLoadEventKind::ProcessGone, "main", kMainPage, LoadFailureKind::Network), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.url + " " + std::to_string(static_cast<int>(c.event.failure)));
    EXPECT_EQ(means_unreachable(c.event), c.unreachable);
  }
}

TEST(PageRecovery, AfterTheWebProcessEndedTheWindowLoadsItsPageAgainSoon) {
  Fixture f;
  // The event's own address, extra query included, is loaded rather than the configured page.
  // Nothing loads until the queued task runs.
  f.emit(event(PageLoadEventKind::ProcessGone, "buddy", std::string(kBuddyPage) + "&x=1"));
  EXPECT_EQ(f.delays(), std::vector<milliseconds>{milliseconds(250)});
  EXPECT_TRUE(f.platform.log.empty());
  f.platform.run_delayed();
  EXPECT_EQ(f.platform.log, std::vector<std::string>{"load_url buddy " + std::string(kBuddyPage) + "&x=1"});
}

TEST(PageRecovery, AViewThatShowedNoAddressYetGetsItsWindowsOwnPage) {
  Fixture f;
  // An empty address falls back to the page mapped to the label. "other" has no mapping, so only
  // main is loaded.
  f.emit(event(PageLoadEventKind::ProcessGone, "main", ""));
  f.emit(event(PageLoadEventKind::ProcessGone, "other", ""));  // no page known: nothing to load
  f.platform.run_delayed();
  EXPECT_EQ(f.platform.log, std::vector<std::string>{"load_url main " + std::string(kMainPage)});
}

TEST(PageRecovery, APageThatKeepsCrashingIsLoadedLessAndLessOften) {
  Fixture f;
  std::vector<milliseconds> seen;
  // Each round crashes, runs the reload and commits, 5 s apart. The commit does not reset the
  // crash count, so the delays keep growing to the cap.
  for (int i = 0; i < 8; ++i) {
    f.emit(event(PageLoadEventKind::ProcessGone, "main", kMainPage));
    seen.push_back(f.delays().back());
    f.platform.run_delayed();
    f.emit(event(PageLoadEventKind::Committed, "main", kMainPage));  // loads, then crashes again
    f.now += seconds(5);
  }
  EXPECT_EQ(seen, (std::vector<milliseconds>{milliseconds(250), milliseconds(1000), milliseconds(2000),
                                             milliseconds(4000), milliseconds(8000), milliseconds(16000),
                                             milliseconds(30000), milliseconds(30000)}));
  // A crash long after the last one is a first crash again.
  f.now += kCrashesInARow + seconds(1);
  // After more than kCrashesInARow since the last crash the count starts over, so the delay is
  // back to 250 ms.
  f.emit(event(PageLoadEventKind::ProcessGone, "main", kMainPage));
  EXPECT_EQ(f.delays().back(), milliseconds(250));
}

TEST(PageRecovery, AnUnreachableServiceShowsTheShellsPageAndIsTriedAgainWithGrowingDelays) {
  Fixture f;
  f.emit(unreachable("main", kMainPage));
  // The error page is shown for the failing address, main gets the card, and a 1 s retry is
  // queued.
  EXPECT_EQ(f.platform.log, std::vector<std::string>{"show_error_page main " + std::string(kMainPage)});
  EXPECT_EQ(f.platform.error_pages, std::vector<std::string>{kCard});
  EXPECT_EQ(f.delays(), std::vector<milliseconds>{milliseconds(1000)});
  f.platform.run_delayed();
  EXPECT_EQ(f.platform.log.back(), "load_url main " + std::string(kMainPage));

  f.emit(unreachable("main", kMainPage));
  f.platform.run_delayed();
  f.emit(unreachable("main", kMainPage));
  // Three failures in a row, each after the previous retry ran, give 1 s, 2 s and then 4 s; only
  // the newest task is queued.
  EXPECT_EQ(f.delays(), std::vector<milliseconds>{milliseconds(4000)});

  // Each window counts its own failures.
  f.emit(unreachable("buddy", kBuddyPage));
  EXPECT_EQ(f.delays().back(), milliseconds(1000));

  // The service answered: the next failure starts from the short delay again.
  f.platform.run_delayed();
  // A Committed event for main resets its count, so the next failure queues 1 s again.
  f.emit(event(PageLoadEventKind::Committed, "main", kMainPage));
  f.emit(unreachable("main", kMainPage));
  EXPECT_EQ(f.delays().back(), milliseconds(1000));
}

TEST(PageRecoveryRule, TheBuddyShowsNothingWhileItsServiceIsAwayAndOtherWindowsShowTheCard) {
  struct Case {
    const char* label;
    UnreachableView view;
  };
  // Only the exact label "buddy" gets the empty view; a different case or extra space falls back
  // to the card.
  const Case cases[] = {
      {"main", UnreachableView::Card},  {"buddy", UnreachableView::Nothing},
      {"Buddy", UnreachableView::Card}, {"buddy ", UnreachableView::Card},
      {"", UnreachableView::Card},      {"settings", UnreachableView::Card},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(unreachable_view(c.label), c.view);
  }
}

TEST(PageRecovery, AnUnreachableBuddyPageGivesWayToNothingAndLetsEveryClickThrough) {
  // The page's rectangles were in force; each window's view of the failure in turn.
  struct Case {
    const char* label;
    const char* page;
    const char* shown;
    bool clicks_through;
  };
  const Case cases[] = {
      {"main", kMainPage, kCard, false},
      {"buddy", kBuddyPage, kNothing, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    // InputRegion mode with a visible buddy, so the buddy window's input region can be checked
    // alongside the Hitbox.
    f.platform.click_through = platform::ClickThroughMode::InputRegion;
    f.platform.windows["buddy"].visible = true;
    const std::vector<Rect> avatar{{320, 240, 160, 160}};
    f.hitbox->replace(avatar);
    f.emit(unreachable(c.label, c.page));
    EXPECT_EQ(f.platform.error_pages, std::vector<std::string>{c.shown});
    EXPECT_EQ(f.platform.log.front(), "show_error_page " + std::string(c.label) + " " + c.page);
    // For the buddy, the Hitbox is emptied and an empty input region is set, so every click passes
    // through. A failure in main leaves both unchanged.
    if (c.clicks_through) {
      EXPECT_TRUE(f.hitbox->snapshot().empty());
      ASSERT_TRUE(f.platform.windows["buddy"].input_region.has_value());
      EXPECT_TRUE(f.platform.windows["buddy"].input_region->empty());
    } else {
      EXPECT_EQ(f.hitbox->snapshot(), avatar);
      EXPECT_FALSE(f.platform.windows["buddy"].input_region.has_value());
    }
    // Tried again all the same, and a page that arrives reports its own rectangles.
    EXPECT_EQ(f.delays(), std::vector<milliseconds>{milliseconds(1000)});
    f.platform.run_delayed();
    EXPECT_EQ(f.platform.log.back(), "load_url " + std::string(c.label) + " " + c.page);
  }
}

TEST(PageRecovery, APageThatArrivedCancelsTheScheduledLoad) {
  Fixture f;
  f.emit(unreachable("main", kMainPage));
  // A commit for the same window cancels the queued retry, so running the delayed tasks loads
  // nothing.
  f.emit(event(PageLoadEventKind::Committed, "main", kMainPage));  // the page's own reload came through
  f.platform.log.clear();
  f.platform.run_delayed();
  EXPECT_TRUE(f.platform.log.empty());
}

TEST(PageRecovery, ANewerFailureReplacesTheScheduledLoad) {
  Fixture f;
  f.emit(unreachable("main", kMainPage));
  // The second failure's address wins, and only one load happens.
  f.emit(unreachable("main", std::string(kMainPage) + "settings"));
  f.platform.log.clear();
  f.platform.run_delayed();
  EXPECT_EQ(f.platform.log, std::vector<std::string>{"load_url main " + std::string(kMainPage) + "settings"});
}

TEST(PageRecovery, OtherFailuresAreLeftToTheEngine) {
  Fixture f;
  f.emit(event(PageLoadEventKind::Failed, "main", kMainPage, LoadFailureKind::Cancelled));
  f.emit(event(PageLoadEventKind::Failed, "main", kMainPage, LoadFailureKind::Other));
  // Cancelled and Other failures, and a Network failure on a non-web URL, get no reaction: nothing
  // is logged and nothing is queued.
  f.emit(unreachable("main", "mailto:a@b.c"));
  EXPECT_TRUE(f.platform.log.empty());
  EXPECT_TRUE(f.platform.delayed.empty());
}

TEST(PageRecovery, NothingIsLoadedOnceTheRecoveryIsGone) {
  Fixture f;
  f.emit(event(PageLoadEventKind::ProcessGone, "main", kMainPage));
  // The reload stays in the platform's queue after reset, yet running it loads nothing.
  f.recovery.reset();
  f.platform.run_delayed();
  EXPECT_TRUE(f.platform.log.empty());
}

TEST(PageRecovery, TheInstalledRecoveryShowsTheCantReachZunriPage) {
  testing::FakePlatform platform;
  platform.windows["main"].visible = true;
  platform.windows["buddy"].visible = true;
  auto hitbox = std::make_shared<Hitbox>();
  hitbox->replace({{1, 2, 3, 4}});
  // install_page_recovery supplies its own pages and clock and registers exactly one listener,
  // which emit_page_load drives.
  install_page_recovery(platform, {{"main", kMainPage}, {"buddy", kBuddyPage}}, hitbox);
  ASSERT_EQ(platform.page_load_listeners.size(), 1u);
  platform.emit_page_load(unreachable("main", kMainPage));
  ASSERT_EQ(platform.error_pages.size(), 1u);
  EXPECT_NE(platform.error_pages[0].find("Can't reach Zunri"), std::string::npos);
  platform.run_delayed();
  EXPECT_EQ(platform.log.back(), "load_url main " + std::string(kMainPage));

  // The buddy's page paints nothing: no card, no colour of its own.
  platform.emit_page_load(unreachable("buddy", kBuddyPage));
  // The buddy gets the second page, which lacks the card text and has a transparent background,
  // and the shared Hitbox is cleared.
  ASSERT_EQ(platform.error_pages.size(), 2u);
  EXPECT_EQ(platform.error_pages[1].find("Can't reach Zunri"), std::string::npos);
  EXPECT_NE(platform.error_pages[1].find("background:transparent"), std::string::npos);
  EXPECT_TRUE(hitbox->snapshot().empty());
}

}  // namespace
}  // namespace zunri::desktop
