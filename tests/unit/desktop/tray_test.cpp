/*
 * Checks the tray icon and its handlers. create_tray registers one tray with a fixed id, tooltip,
 * default icon, a three-item menu and event and menu callbacks, and returns the platform's failure
 * when creation fails. Click events reach on_tray_event and menu ids reach on_tray_menu, and each
 * acts on the window labelled main through the FakePlatform. The fake's log records every request
 * in order, and the tests assert on it, on the fake's window state and on exit requests.
 */
#include "desktop/tray.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::desktop {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;
using testing::FakePlatform;

// Ending the process is observable as this exception instead.
struct ProcessEnded {
  int code;
};
// Turns exit_now into a thrown ProcessEnded, so a test can read the exit code and keep running;
// the throw keeps the [[noreturn]] promise because control never comes back.
class ExitCatchingPlatform : public FakePlatform {
 public:
  [[noreturn]] void exit_now(int code) override { throw ProcessEnded{code}; }
};

// Creates main hidden, unfocused and minimized and then clears the log, so afterwards the log
// holds only the requests the tray handlers send.
void add_main_window(FakePlatform& fake) {
  platform::WindowOptions options;
  options.label = "main";
  options.visible = false;
  options.focused = false;
  ASSERT_TRUE(fake.create_window(options).ok());
  fake.windows.at("main").minimized = true;
  fake.log.clear();
}

// The order in which the main window is brought forward: show, unminimize, then focus.
const std::vector<std::string> kShowMain = {"show main", "unminimize main", "set_focus main"};

TEST(Tray, IsCreatedWithItsIdTooltipIconAndMenuInOrder) {
  FakePlatform fake;
  ASSERT_TRUE(create_tray(fake).ok());
  ASSERT_EQ(fake.trays.size(), 1u);
  const auto& tray = fake.trays[0];
  EXPECT_EQ(tray.id, "zunri");
  EXPECT_EQ(tray.tooltip, "Zunri");
  EXPECT_TRUE(tray.with_default_icon);
  ASSERT_EQ(tray.menu.size(), 3u);
  EXPECT_EQ(tray.menu[0].id, "open");
  EXPECT_EQ(tray.menu[0].label, "Open Zunri");
  EXPECT_EQ(tray.menu[1].id, "buddy");
  EXPECT_EQ(tray.menu[1].label, "Show / hide your buddy");
  EXPECT_EQ(tray.menu[2].id, "quit");
  EXPECT_EQ(tray.menu[2].label, "Quit Zunri");
  EXPECT_TRUE(tray.on_event);
  EXPECT_TRUE(tray.on_menu);
}

TEST(Tray, CreationFailureIsReturned) {
  FakePlatform fake;
  fake.failing = {"create_tray"};
  const Status created = create_tray(fake);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "create_tray failed");
}

struct ClickCase {
  const char* name;
  TrayEvent event;
  bool shows_main;
};

TEST(TrayClickRule, OnlyALeftButtonReleaseShowsTheMainWindow) {
  // Only a Click event with the left button in state Up qualifies; a DoubleClick with the same
  // button and state, and hover events, do nothing.
  const ClickCase cases[] = {
      {"left release", {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
      {"left press", {TrayEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
      {"right release", {TrayEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
      {"right press", {TrayEventKind::Click, MouseButton::Right, ButtonState::Down}, false},
      {"middle release", {TrayEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {"left double click", {TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {"enter", {TrayEventKind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {"move", {TrayEventKind::Move, MouseButton::Left, ButtonState::Up}, false},
      {"leave", {TrayEventKind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    add_main_window(fake);
    ASSERT_TRUE(create_tray(fake).ok());
    // create_tray's own requests are cleared so that only the event's effect is compared.
    fake.log.clear();
    fake.trays[0].on_event(c.event);
    EXPECT_EQ(fake.log, c.shows_main ? kShowMain : std::vector<std::string>{});
    EXPECT_EQ(fake.windows.at("main").visible, c.shows_main);
  }
}

TEST(TrayClickRule, DoubleClickShowsOncePerRelease) {
  FakePlatform fake;
  add_main_window(fake);
  const TrayEvent sequence[] = {
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Down},
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Up},
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Down},
      {TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up},
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Up},
  };
  // Of these five events only the two left Click releases qualify, so main is brought forward
  // twice and the DoubleClick adds nothing.
  for (const auto& event : sequence) on_tray_event(fake, event);
  std::vector<std::string> twice = kShowMain;
  twice.insert(twice.end(), kShowMain.begin(), kShowMain.end());
  EXPECT_EQ(fake.log, twice);
}

TEST(TrayClickRule, NoMainWindowMeansNothing) {
  FakePlatform fake;
  // Without a main window the handler sends no request at all.
  on_tray_event(fake, {TrayEventKind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_TRUE(fake.log.empty());
}

struct MenuCase {
  const char* name;
  std::string id;
  std::vector<std::string> requests;
  std::vector<std::string> scripts;  // evaluated in the main page
  std::optional<int> exit_code;
};

TEST(TrayMenuRule, EachItemDoesItsOneThing) {
  // Menu ids are matched exactly, with no trimming or case folding; any id that does not match,
  // including an empty one, sends nothing.
  const MenuCase cases[] = {
      {"open shows the main window", "open", kShowMain, {}, std::nullopt},
      {"buddy asks the hidden main page without showing it",
       "buddy",
       {"eval_script main"},
       {"window.dispatchEvent(new CustomEvent('zunri-desktop', { detail: 'toggle-buddy' }))"},
       std::nullopt},
      {"quit asks the loop to end with 0", "quit", {"request_exit 0"}, {}, 0},
      {"unknown id", "settings", {}, {}, std::nullopt},
      {"ids compare byte for byte", "Quit", {}, {}, std::nullopt},
      {"no trimming", "open ", {}, {}, std::nullopt},
      {"empty id", "", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    add_main_window(fake);
    ASSERT_TRUE(create_tray(fake).ok());
    fake.log.clear();
    fake.trays[0].on_menu(c.id);
    EXPECT_EQ(fake.log, c.requests);
    EXPECT_EQ(fake.windows.at("main").evaluated_scripts, c.scripts);
    EXPECT_EQ(fake.exit_requested, c.exit_code);
    // The buddy item reaches the page only by script, so main stays hidden and unfocused.
    if (c.id == "buddy") {
      EXPECT_FALSE(fake.windows.at("main").visible);
      EXPECT_FALSE(fake.windows.at("main").focused);
    }
  }
}

TEST(TrayMenuRule, BuddyWithoutMainWindowDoesNothing) {
  FakePlatform fake;
  on_tray_menu(fake, "buddy");
  EXPECT_TRUE(fake.log.empty());
}

TEST(TrayMenuRule, FailedScriptEvaluationIsIgnored) {
  FakePlatform fake;
  add_main_window(fake);
  fake.failing = {"eval_script"};
  on_tray_menu(fake, "buddy");
  // The failed eval_script is logged once and is neither retried nor passed on.
  EXPECT_EQ(fake.log, std::vector<std::string>{"eval_script main"});
}

TEST(TrayMenuRule, QuitEndsTheProcessDirectlyWhenTheLoopIsGone) {
  ExitCatchingPlatform fake;
  // With loop_running false, quit still requests exit 0 first and then calls exit_now(0), which
  // here throws instead of returning.
  fake.loop_running = false;
  try {
    on_tray_menu(fake, "quit");
    ADD_FAILURE() << "the process should have ended";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  EXPECT_EQ(fake.log, std::vector<std::string>{"request_exit 0"});
}

}  // namespace
}  // namespace zunri::desktop
