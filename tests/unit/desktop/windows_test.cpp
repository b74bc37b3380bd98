/*
 * Checks how the main and buddy windows are built and handled over a FakePlatform.
 * service_addresses derives both page addresses from one origin, and create_main_window and
 * create_buddy_window pass WindowOptions with navigation hooks to the platform.
 * main_window_close_listener turns a close request on main into a hide, show_main_window and
 * answer_later_launch bring main forward, and buddy_initial_position places the buddy using the
 * primary monitor. The addresses() helper provides the origin every test builds on.
 */
#include <gtest/gtest.h>

#include "desktop/buddy_window.h"
#include "desktop/main_window.h"
#include "desktop/show_main_window.h"
#include "fake/fake_platform.h"

namespace zunri::desktop {
namespace {

// A parse failure is recorded as a test failure rather than an abort, and empty addresses are
// returned so the calling test can still finish.
ServiceAddresses addresses() {
  auto made = service_addresses("https://zunri.example");
  EXPECT_TRUE(made.ok());
  return made.ok() ? *made : ServiceAddresses{};
}

TEST(ServiceAddresses, MainAndBuddyPagesFollowTheOrigin) {
  const auto a = addresses();
  EXPECT_EQ(a.main_page.href(), "https://zunri.example/web/");
  EXPECT_EQ(a.buddy_page.href(), "https://zunri.example/web/?buddy=desktop");
  // A trailing slash on the origin gives the same page path, and text that is not a URL is
  // refused.
  auto with_slash = service_addresses("https://localhost:8443/");
  ASSERT_TRUE(with_slash.ok());
  EXPECT_EQ(with_slash->main_page.href(), "https://localhost:8443/web/");
  EXPECT_FALSE(service_addresses("not a url").ok());
}

TEST(MainWindow, IsCreatedWithItsSettings) {
  testing::FakePlatform platform;
  ASSERT_TRUE(create_main_window(platform, addresses()).ok());
  ASSERT_TRUE(platform.windows.count("main"));
  const auto& o = platform.windows.at("main").options;
  EXPECT_EQ(o.url, "https://zunri.example/web/");
  EXPECT_EQ(o.title, "Zunri");
  EXPECT_EQ(o.inner_size, (platform::LogicalSize{1280, 800}));
  EXPECT_EQ(o.min_inner_size, (platform::LogicalSize{900, 600}));
  EXPECT_FALSE(o.position.has_value());
  EXPECT_TRUE(o.resizable);
  EXPECT_TRUE(o.decorations);
  EXPECT_FALSE(o.transparent);
  EXPECT_FALSE(o.always_on_top);
  EXPECT_FALSE(o.skip_taskbar);
  EXPECT_TRUE(o.focused);
  EXPECT_TRUE(o.visible);
  ASSERT_TRUE(o.on_navigation);
  ASSERT_TRUE(o.on_new_window);
}

TEST(MainWindow, ABackgroundStartCreatesItHiddenWithItsPage) {
  testing::FakePlatform platform;
  // A background start changes only visibility: the page and hooks stay the same, and focus is
  // still requested for when the window is opened.
  ASSERT_TRUE(create_main_window(platform, addresses(), StartOptions{.background = true}).ok());
  ASSERT_TRUE(platform.windows.count("main"));
  const auto& o = platform.windows.at("main").options;
  EXPECT_FALSE(o.visible);
  EXPECT_TRUE(o.focused) << "takes focus once opened";
  EXPECT_EQ(o.url, "https://zunri.example/web/");
  EXPECT_TRUE(o.on_navigation);
  // The tray's "Open Zunri" and a later launch bring it up as usual.
  show_main_window(platform);
  auto visible = platform.is_visible("main");
  ASSERT_TRUE(visible.ok());
  EXPECT_TRUE(*visible);
}

TEST(MainWindow, HooksApplyTheRulesToTheEnginesAddresses) {
  testing::FakePlatform platform;
  const auto options = main_window_options(platform, addresses());
  // An address on a subdomain of the origin's host, even on another port, stays in the window and
  // opens nothing outside.
  EXPECT_TRUE(options.on_navigation("https://www.zunri.example:8443/x"));
  EXPECT_TRUE(platform.opened_urls.empty());
  // An outside address is refused in the window and handed to opened_urls instead.
  EXPECT_FALSE(options.on_navigation("https://other.test/"));
  EXPECT_EQ(platform.opened_urls, std::vector<std::string>{"https://other.test/"});
  EXPECT_FALSE(options.on_navigation("https://"));  // unreadable: stays out, opens nothing
  EXPECT_EQ(platform.opened_urls.size(), 1u);
  // on_new_window hands the address outside even when it is the main page itself.
  options.on_new_window("https://zunri.example/web/");
  EXPECT_EQ(platform.opened_urls.back(), "https://zunri.example/web/");
}

TEST(MainWindow, CreationFailureIsReported) {
  testing::FakePlatform platform;
  platform.failing.push_back("create_window main");
  EXPECT_FALSE(create_main_window(platform, addresses()).ok());
}

TEST(CloseListener, HidesMainAndKeepsItOpen) {
  testing::FakePlatform platform;
  ASSERT_TRUE(create_main_window(platform, addresses()).ok());
  platform.add_window_event_listener(
      [&](const platform::WindowEvent& e) { main_window_close_listener(platform, e); });
  // The true result from emit goes with main being kept open and only hidden.
  EXPECT_TRUE(platform.emit({platform::WindowEventKind::CloseRequested, "main", {}, {}, nullptr}));
  EXPECT_FALSE(platform.windows.at("main").visible);
  EXPECT_EQ(platform.log.back(), "hide main");
}

TEST(CloseListener, LetsOtherWindowsAndOtherEventsPass) {
  testing::FakePlatform platform;
  ASSERT_TRUE(create_main_window(platform, addresses()).ok());
  ASSERT_TRUE(create_buddy_window(platform, addresses()).ok());
  platform.add_window_event_listener(
      [&](const platform::WindowEvent& e) { main_window_close_listener(platform, e); });
  const size_t logged = platform.log.size();
  // A close on buddy and the other event kinds on main all return false and send no request.
  EXPECT_FALSE(platform.emit({platform::WindowEventKind::CloseRequested, "buddy", {}, {}, nullptr}));
  for (auto kind : {platform::WindowEventKind::Moved, platform::WindowEventKind::Resized,
                    platform::WindowEventKind::Destroyed, platform::WindowEventKind::Focused}) {
    EXPECT_FALSE(platform.emit({kind, "main", {}, {}, nullptr}));
  }
  EXPECT_EQ(platform.log.size(), logged);
  EXPECT_TRUE(platform.windows.at("main").visible);
}

TEST(CloseListener, HideFailureStillKeepsTheWindow) {
  testing::FakePlatform platform;
  ASSERT_TRUE(create_main_window(platform, addresses()).ok());
  platform.failing.push_back("hide main");
  platform.add_window_event_listener(
      [&](const platform::WindowEvent& e) { main_window_close_listener(platform, e); });
  // Even when hide fails, the close request is still held back, so main is not destroyed.
  EXPECT_TRUE(platform.emit({platform::WindowEventKind::CloseRequested, "main", {}, {}, nullptr}));
}

TEST(ShowMainWindow, ShowsUnminimizesAndFocusesInThatOrder) {
  testing::FakePlatform platform;
  ASSERT_TRUE(create_main_window(platform, addresses()).ok());
  auto& w = platform.windows.at("main");
  w.visible = false;
  w.minimized = true;
  w.focused = false;
  platform.log.clear();
  show_main_window(platform);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"show main", "unminimize main", "set_focus main"}));
  EXPECT_TRUE(w.visible);
  EXPECT_FALSE(w.minimized);
  EXPECT_TRUE(w.focused);
}

TEST(ShowMainWindow, EachFailureIsIgnored) {
  // A failing step does not stop the next one, so all three requests are still sent in order.
  const char* failing[] = {"show", "unminimize", "set_focus"};
  for (const char* f : failing) {
    SCOPED_TRACE(f);
    testing::FakePlatform platform;
    ASSERT_TRUE(create_main_window(platform, addresses()).ok());
    platform.failing.push_back(f);
    platform.log.clear();
    show_main_window(platform);
    EXPECT_EQ(platform.log, (std::vector<std::string>{"show main", "unminimize main", "set_focus main"}));
  }
}

TEST(ShowMainWindow, DoesNothingWithoutAMainWindow) {
  testing::FakePlatform platform;
  show_main_window(platform);
  EXPECT_TRUE(platform.log.empty());
}

TEST(ShowMainWindow, OffTheUiThreadPostsTheRequests) {
  testing::FakePlatform platform;
  ASSERT_TRUE(create_main_window(platform, addresses()).ok());
  platform.log.clear();
  // Off the UI thread the three requests are posted rather than sent, and they appear only when
  // the posted work runs.
  platform.ui_thread = false;
  show_main_window(platform);
  EXPECT_TRUE(platform.log.empty());
  platform.run_posted();
  EXPECT_EQ(platform.log, (std::vector<std::string>{"show main", "unminimize main", "set_focus main"}));
}

TEST(LaterLaunch, BringsTheMainWindowForwardUnlessItIsABackgroundStart) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> requests;
  };
  const std::vector<std::string> forward = {"show main", "unminimize main", "set_focus main"};
  const Case cases[] = {
      {"no arguments", {"zunri"}, forward},
      {"other arguments", {"zunri", "--open", "x.txt"}, forward},
      {"the background switch", {"zunri", "--background"}, {}},
      {"the background switch among others", {"zunri", "--x", "--background"}, {}},
      {"the switch as the program path", {"--background"}, forward},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform platform;
    // Main starts hidden through a background start, so a later launch carrying the switch leaves
    // it hidden. Only a switch after the program path counts.
    ASSERT_TRUE(create_main_window(platform, addresses(), StartOptions{.background = true}).ok());
    platform.log.clear();
    answer_later_launch(platform, c.arguments, "/home/user");
    EXPECT_EQ(platform.log, c.requests);
  }
}

// Builds a monitor from a physical position, a physical size and a scale factor.
platform::Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale) {
  platform::Monitor m;
  m.position = {x, y};
  m.size = {w, h};
  m.scale_factor = scale;
  return m;
}

TEST(BuddyPosition, SitsInTheBottomRightCornerOfThePrimaryMonitor) {
  const struct {
    const char* name;
    platform::Monitor monitor;
    platform::LogicalPosition expected;
  } cases[] = {
      {"1920x1080 at scale 1", monitor(0, 0, 1920, 1080, 1.0), {1376, 592}},
      {"2880x1620 at scale 1.5", monitor(0, 0, 2880, 1620, 1.5), {1376, 592}},
      {"offset 2560x1440 at scale 2", monitor(1920, -200, 2560, 1440, 2.0), {960 + 1280 - 544, -100 + 720 - 488}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform platform;
    platform.primary = c.monitor;
    auto position = buddy_initial_position(platform);
    ASSERT_TRUE(position.has_value());
    EXPECT_DOUBLE_EQ(position->x, c.expected.x);
    EXPECT_DOUBLE_EQ(position->y, c.expected.y);
  }
}

TEST(BuddyPosition, IsUnsetWithoutPrimaryMonitorOrWhenTheQueryFails) {
  testing::FakePlatform none;
  EXPECT_FALSE(buddy_initial_position(none).has_value());
  testing::FakePlatform failing;
  failing.primary = monitor(0, 0, 1920, 1080, 1.0);
  failing.monitor_query_fails = true;
  EXPECT_FALSE(buddy_initial_position(failing).has_value());
  // A missing position does not stop creation; the buddy window is then created with no position
  // set.
  ASSERT_TRUE(create_buddy_window(failing, addresses()).ok());
  EXPECT_FALSE(failing.windows.at("buddy").options.position.has_value());
}

TEST(BuddyWindow, IsCreatedHiddenTransparentOnTopWithoutTaskbarOrFocus) {
  testing::FakePlatform platform;
  platform.primary = monitor(0, 0, 1920, 1080, 1.0);
  ASSERT_TRUE(create_buddy_window(platform, addresses()).ok());
  const auto& o = platform.windows.at("buddy").options;
  EXPECT_EQ(o.url, "https://zunri.example/web/?buddy=desktop");
  EXPECT_EQ(o.title, "Zunri buddy");
  EXPECT_EQ(o.inner_size, (platform::LogicalSize{520, 440}));
  EXPECT_EQ(o.position, (platform::LogicalPosition{1376, 592}));
  EXPECT_FALSE(o.resizable);
  EXPECT_FALSE(o.decorations);
  EXPECT_FALSE(o.shadow);
  EXPECT_TRUE(o.transparent);
  EXPECT_TRUE(o.always_on_top);
  EXPECT_TRUE(o.skip_taskbar);
  EXPECT_FALSE(o.focused);
  EXPECT_FALSE(o.visible);
  EXPECT_FALSE(platform.windows.at("buddy").visible);
  EXPECT_FALSE(o.on_new_window);
  ASSERT_TRUE(o.on_navigation);
  // Buddy navigation is allowed only on the buddy page, extra query fields included. The bare main
  // page and outside addresses are refused, and neither opens anything.
  EXPECT_TRUE(o.on_navigation("https://zunri.example/web/?buddy=desktop&a=1"));
  EXPECT_FALSE(o.on_navigation("https://zunri.example/web/"));
  EXPECT_FALSE(o.on_navigation("https://other.test/"));
  EXPECT_TRUE(platform.opened_urls.empty());  // a refused buddy navigation opens nothing
}

}  // namespace
}  // namespace zunri::desktop
