// The Windows backend against wine's real Win32: the event loop, windows and their events,
// mouse pass-through, the tray icon and its menu, the task dialog, monitors and the cursor.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "desktop/buddy_window.h"
#include "desktop/service_addresses.h"
#include "win32_test_support.h"

namespace zunri::win32_test {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::WindowEvent;
using platform::WindowEventKind;
using platform::WindowOptions;

WindowOptions plain_window(const std::string& label, double x, double y, double width, double height) {
  WindowOptions options;
  options.label = label;
  options.title = "zunri-test-" + label;
  options.position = LogicalPosition{x, y};
  options.inner_size = LogicalSize{width, height};
  options.decorations = false;
  return options;
}

// The buddy's own options (layered, topmost, no taskbar button, never activated, created
// hidden, 520 x 440), under another label and at a given corner.
WindowOptions overlay_window(const std::string& label, double x, double y) {
  static const desktop::ServiceAddresses addresses =
      desktop::service_addresses("https://localhost:8443").value();
  WindowOptions options = desktop::buddy_window_options(addresses, LogicalPosition{x, y});
  options.label = label;
  options.title = "zunri-test-" + label;
  return options;
}

// ---- event loop --------------------------------------------------------------------------

TEST(Win32Loop, ReadyRunsFirstWorkersReachTheUiThreadAndExitEndsTheLoopOnce) {
  auto platform = make_platform();
  std::vector<std::string> order;
  std::atomic<bool> worker_ran_on_ui{false};
  int exit_events = 0;
  bool window_alive_at_exit = false;
  // Posted before the loop runs: still after the ready hook.
  ASSERT_TRUE(platform->post([&] { order.push_back("posted"); }));
  platform->add_exit_listener([&] {
    ++exit_events;
    window_alive_at_exit = platform->has_window("w");
  });
  std::thread worker;
  const int code = platform->run([&] {
    order.push_back("ready");
    ASSERT_TRUE(platform->create_window(plain_window("w", 10, 10, 200, 100)).ok());
    worker = std::thread([&] {
      const bool ran = platform->run_on_ui([&] { worker_ran_on_ui = platform->is_ui_thread(); });
      EXPECT_TRUE(ran);
      EXPECT_TRUE(platform->request_exit(7));
    });
  });
  worker.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "posted"}));
  EXPECT_TRUE(worker_ran_on_ui);
  EXPECT_EQ(exit_events, 1);
  EXPECT_TRUE(window_alive_at_exit);
  // The loop is gone: nothing can be delivered any more, and a waiting caller is told so.
  EXPECT_FALSE(platform->post([] {}));
  EXPECT_FALSE(platform->request_exit(0));
  bool waited = true;
  std::thread late([&] { waited = platform->run_on_ui([] {}); });
  late.join();
  EXPECT_FALSE(waited);
}

TEST(Win32Loop, CloseRequestsCanBeVetoedAndTheLastWindowGoneEndsTheLoop) {
  auto platform = make_platform();
  std::vector<std::string> events;
  int vetoes_left = 1;
  platform->add_window_event_listener([&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::CloseRequested) {
      events.push_back("close-requested " + event.label);
      if (vetoes_left > 0) {
        --vetoes_left;
        *event.prevent_close = true;
      }
    } else if (event.kind == WindowEventKind::Destroyed) {
      events.push_back("destroyed " + event.label);
    }
  });
  const int code = platform->run([&] {
    ASSERT_TRUE(platform->create_window(plain_window("only", 10, 10, 200, 100)).ok());
    // The close button's road: WM_CLOSE. The first is vetoed, the second goes through.
    ASSERT_TRUE(platform->close("only").ok());
    ASSERT_TRUE(platform->post([&] {
      EXPECT_TRUE(platform->has_window("only"));
      PostMessageW(backend_window("zunri-test-only"), WM_CLOSE, 0, 0);
    }));
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(events,
            (std::vector<std::string>{"close-requested only", "close-requested only", "destroyed only"}));
  EXPECT_FALSE(platform->has_window("only"));
}

// ---- windows -----------------------------------------------------------------------------

TEST(Win32Window, GeometryRoundTripsAndReportsMovesAndSizes) {
  auto platform = make_platform();
  std::vector<WindowEvent> events;
  platform->add_window_event_listener([&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::Moved || event.kind == WindowEventKind::Resized)
      events.push_back(event);
  });
  ASSERT_TRUE(platform->create_window(plain_window("geo", 100, 120, 520, 440)).ok());
  // Wine's screen here is 96 DPI: logical and physical pixels agree.
  EXPECT_EQ(platform->scale_factor("geo").value(), 1.0);
  EXPECT_EQ(platform->outer_position("geo").value(), (PhysicalPosition{100, 120}));
  EXPECT_EQ(platform->inner_size("geo").value(), (PhysicalSize{520, 440}));
  EXPECT_EQ(platform->inner_position("geo").value(), (PhysicalPosition{100, 120}));  // no frame
  EXPECT_TRUE(events.empty()) << "creation itself is no move";

  ASSERT_TRUE(platform->set_outer_position("geo", {300, 200}).ok());
  ASSERT_TRUE(platform->set_inner_size("geo", {400, 300}).ok());
  ASSERT_TRUE(pump_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].kind, WindowEventKind::Moved);
  EXPECT_EQ(events[0].position, (PhysicalPosition{300, 200}));
  EXPECT_EQ(events[1].kind, WindowEventKind::Resized);
  EXPECT_EQ(events[1].size, (PhysicalSize{400, 300}));
  EXPECT_EQ(platform->outer_position("geo").value(), (PhysicalPosition{300, 200}));
  EXPECT_EQ(platform->inner_size("geo").value(), (PhysicalSize{400, 300}));

  // A decorated window: the client corner lies inside the frame; maximize and restore.
  WindowOptions framed = plain_window("framed", 50, 60, 300, 200);
  framed.decorations = true;
  ASSERT_TRUE(platform->create_window(framed).ok());
  EXPECT_TRUE(platform->is_decorated("framed").value());
  EXPECT_FALSE(platform->is_decorated("geo").value());
  const auto outer = platform->outer_position("framed").value();
  const auto inner = platform->inner_position("framed").value();
  EXPECT_GT(inner.y, outer.y);
  EXPECT_EQ(platform->inner_size("framed").value(), (PhysicalSize{300, 200}));
  ASSERT_TRUE(platform->maximize("framed").ok());
  EXPECT_TRUE(platform->is_maximized("framed").value());
  ShowWindow(backend_window("zunri-test-framed"), SW_MINIMIZE);
  EXPECT_TRUE(platform->is_minimized("framed").value());
  ASSERT_TRUE(platform->unminimize("framed").ok());
  EXPECT_FALSE(platform->is_minimized("framed").value());

  // Unknown labels are errors that change nothing.
  EXPECT_FALSE(platform->show("nobody").ok());
  EXPECT_FALSE(platform->inner_size("nobody").ok());
}

TEST(Win32Window, AHiddenWindowMaximizedStaysHiddenUntilShownThenComesUpMaximized) {
  // The main window of a background start, restored maximized from the window-state file.
  auto platform = make_platform();
  WindowOptions hidden = plain_window("hidden", 80, 90, 400, 300);
  hidden.decorations = true;
  hidden.visible = false;
  hidden.focused = false;
  ASSERT_TRUE(platform->create_window(hidden).ok());
  const HWND hwnd = backend_window("zunri-test-hidden");
  ASSERT_TRUE(hwnd);
  ASSERT_TRUE(platform->maximize("hidden").ok());
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(platform->is_visible("hidden").value());
  EXPECT_TRUE(platform->is_maximized("hidden").value()) << "the state to save at exit";
  ASSERT_TRUE(platform->show("hidden").ok());
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_TRUE(platform->is_maximized("hidden").value());
}

TEST(Win32Window, TheBuddySitsInThePrimaryMonitorsCornerHidden) {
  auto platform = make_platform();
  const auto addresses = desktop::service_addresses("https://localhost:8443").value();
  ASSERT_TRUE(desktop::create_buddy_window(*platform, addresses).ok());
  // 1920 x 1080 at scale 1: 24 pixels from the right edge, 48 from the bottom.
  EXPECT_EQ(platform->outer_position("buddy").value(), (PhysicalPosition{1376, 592}));
  EXPECT_EQ(platform->inner_size("buddy").value(), (PhysicalSize{520, 440}));
  EXPECT_FALSE(platform->is_visible("buddy").value());
  EXPECT_TRUE(backend_window("Zunri buddy"));
}

TEST(Win32Window, OverlayIsLayeredTopmostWithoutTaskbarButtonAndNeverActivates) {
  auto platform = make_platform();
  ASSERT_TRUE(platform->create_window(plain_window("front", 10, 10, 300, 200)).ok());
  ASSERT_TRUE(platform->create_window(overlay_window("overlay", 100, 100)).ok());
  HWND front = backend_window("zunri-test-front");
  HWND overlay = backend_window("zunri-test-overlay");
  ASSERT_TRUE(front && overlay);
  const LONG_PTR ex_style = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_LAYERED);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(platform->is_visible("overlay").value());  // created hidden

  pump_until([&] { return GetForegroundWindow() == front; }, std::chrono::seconds(5));
  ASSERT_TRUE(platform->show("overlay").ok());
  pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(platform->is_visible("overlay").value());
  EXPECT_NE(GetForegroundWindow(), overlay) << "showing the overlay must not activate it";
  ASSERT_TRUE(platform->hide("overlay").ok());
  EXPECT_FALSE(platform->is_visible("overlay").value());
}

// The window beneath the overlay: an ordinary window of the test, red all over, that counts
// its clicks.
std::atomic<int> beneath_clicks{0};
constexpr COLORREF kBeneathColour = RGB(255, 0, 0);

HWND make_beneath_window(int x, int y, int width, int height) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == WM_LBUTTONDOWN) ++beneath_clicks;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  };
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hbrBackground = CreateSolidBrush(kBeneathColour);
  window_class.lpszClassName = L"ZunriTestBeneath";
  RegisterClassExW(&window_class);
  return CreateWindowExW(0, L"ZunriTestBeneath", L"beneath", WS_POPUP | WS_VISIBLE, x, y, width, height,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// What the user sees and where a click goes at a screen point: the screen's own pixel (the
// overlay's surface composed over the window beneath), the window the system hits, and whether
// a real click reached the window beneath.
struct AtPoint {
  bool shows_beneath;
  HWND hit;
  bool click_beneath;
};

AtPoint look_and_click(POINT point) {
  HDC screen = GetDC(nullptr);
  const COLORREF pixel = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  HWND hit = WindowFromPoint(point);
  hit = hit ? GetAncestor(hit, GA_ROOT) : nullptr;
  const int before = beneath_clicks.load();
  click_at(point);
  pump_for(std::chrono::milliseconds(150));
  return {pixel == kBeneathColour, hit, beneath_clicks.load() != before};
}

TEST(Win32Window, TransparentSurfaceShowsTheDesktopAndTakesClicksOnlyInsideItsRegion) {
  auto platform = make_platform();
  std::vector<std::string> scale_changes;
  platform->add_window_event_listener([&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::ScaleChanged) scale_changes.push_back(event.label);
  });
  HWND beneath = make_beneath_window(100, 100, 1000, 800);
  ASSERT_TRUE(beneath);
  ASSERT_TRUE(platform->create_window(overlay_window("buddy", 250, 250)).ok());
  ASSERT_TRUE(platform->show("buddy").ok());
  HWND buddy = backend_window("zunri-test-buddy");
  ASSERT_TRUE(buddy);
  pump_for(std::chrono::milliseconds(200));

  // Client points of the overlay (520 x 440) and whether each lies in its region, step by step.
  // The screen shows the surface's alpha. Routing: inside the region the overlay takes the
  // click; with no region or with pass-through on, the whole window lets it through. Outside a
  // region, wine 8's server routes SendInput and WindowFromPoint by window rectangles, not by
  // the layered surface's alpha, so nothing is asserted there (X clicks follow the shape wine
  // makes from the alpha: test_shell_e2e.py clicks there with xdotool).
  struct Probe {
    POINT client;
    bool in_region;
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool whole_window_passes;
    std::vector<Probe> probes;
  };
  const std::vector<platform::PhysicalRect> corner_box{{20, 30, 100, 80}};
  const std::vector<platform::PhysicalRect> far_box{{600, 420, 40, 40}};  // beyond the first size
  const Step steps[] = {
      {"the first frame: no region yet", [] {}, true, {{{50, 50}, false}, {{300, 200}, false}}},
      {"a region",
       [&] { ASSERT_TRUE(platform->set_input_region("buddy", corner_box).ok()); },
       false,
       {{{50, 50}, true}, {{20, 30}, true}, {{119, 109}, true}, {{120, 50}, false}, {{300, 200}, false}}},
      {"moved",
       [&] {
         ASSERT_TRUE(platform->set_outer_position("buddy", {300, 280}).ok());
       },
       false,
       {{{50, 50}, true}, {{300, 200}, false}}},
      {"a region beyond the first size, then grown over it",
       [&] {
         ASSERT_TRUE(platform->set_input_region("buddy", far_box).ok());
         ASSERT_TRUE(platform->set_inner_size("buddy", {700, 500}).ok());
       },
       false,
       {{{610, 430}, true}, {{50, 50}, false}, {{300, 200}, false}}},
      {"a new scale's suggested size",
       [&] {
         RECT suggested{300, 280, 300 + 720, 280 + 520};
         SendMessageW(buddy, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
       },
       false,
       {{{610, 430}, true}, {{710, 510}, false}, {{50, 50}, false}}},
      {"pass-through over the region",
       [&] { ASSERT_TRUE(platform->set_ignore_cursor_events("buddy", true).ok()); },
       true,
       {{{610, 430}, true}}},
      {"pass-through off",
       [&] { ASSERT_TRUE(platform->set_ignore_cursor_events("buddy", false).ok()); },
       false,
       {{{610, 430}, true}}},
      {"an empty region",
       [&] { ASSERT_TRUE(platform->set_input_region("buddy", {}).ok()); },
       true,
       {{{610, 430}, false}, {{50, 50}, false}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    pump_for(std::chrono::milliseconds(200));
    const PhysicalPosition corner = platform->inner_position("buddy").value();
    for (const Probe& probe : step.probes) {
      SCOPED_TRACE(testing::Message() << "client point " << probe.client.x << "," << probe.client.y);
      const AtPoint at = look_and_click({corner.x + probe.client.x, corner.y + probe.client.y});
      EXPECT_EQ(at.shows_beneath, !probe.in_region) << "the surface is clear exactly outside the region";
      if (step.whole_window_passes) {
        EXPECT_EQ(at.hit, beneath);
        EXPECT_TRUE(at.click_beneath);
      } else if (probe.in_region) {
        EXPECT_EQ(at.hit, buddy);
        EXPECT_FALSE(at.click_beneath);
      }
    }
  }
  EXPECT_EQ(scale_changes, std::vector<std::string>{"buddy"});
  EXPECT_EQ(platform->inner_size("buddy").value(), (PhysicalSize{720, 520}));
  EXPECT_FALSE(platform->set_input_region("nobody", corner_box).ok());
  DestroyWindow(beneath);
}

TEST(Win32Window, PassThroughLetsAClickReachTheWindowBeneath) {
  auto platform = make_platform();
  HWND beneath = make_beneath_window(200, 200, 400, 300);
  ASSERT_TRUE(beneath);
  // An opaque window: pass-through makes it layered for the time being.
  ASSERT_TRUE(platform->create_window(plain_window("front", 250, 250, 200, 150)).ok());
  ASSERT_TRUE(platform->show("front").ok());
  HWND front = backend_window("zunri-test-front");
  const POINT inside{300, 300};
  pump_for(std::chrono::milliseconds(100));
  const int start = beneath_clicks.load();

  EXPECT_EQ(WindowFromPoint(inside), front);
  click_at(inside);
  pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(beneath_clicks.load(), start);

  ASSERT_TRUE(platform->set_ignore_cursor_events("front", true).ok());
  EXPECT_TRUE(GetWindowLongPtrW(front, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  EXPECT_EQ(WindowFromPoint(inside), beneath);
  click_at(inside);
  ASSERT_TRUE(pump_until([&] { return beneath_clicks.load() == start + 1; }, std::chrono::seconds(5)));

  ASSERT_TRUE(platform->set_ignore_cursor_events("front", false).ok());
  EXPECT_FALSE(GetWindowLongPtrW(front, GWL_EXSTYLE) & (WS_EX_TRANSPARENT | WS_EX_LAYERED));
  EXPECT_EQ(WindowFromPoint(inside), front);
  click_at(inside);
  pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(beneath_clicks.load(), start + 1);
  // Only a transparent window has a surface to take a region.
  EXPECT_FALSE(platform->set_input_region("front", std::vector<platform::PhysicalRect>{{0, 0, 1, 1}}).ok());
  DestroyWindow(beneath);
}

TEST(Win32Window, DraggingFollowsThePointerAndReportsWhereItEnds) {
  auto platform = make_platform();
  std::vector<WindowEvent> moves;
  platform->add_window_event_listener([&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::Moved) moves.push_back(event);
  });
  ASSERT_TRUE(platform->create_window(overlay_window("dragged", 400, 300)).ok());
  ASSERT_TRUE(platform->show("dragged").ok());
  pump_for(std::chrono::milliseconds(100));
  // The page's drag starts while the primary button is held on the window.
  SetCursorPos(450, 350);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &input, sizeof input);
  ASSERT_TRUE(pump_until([&] { return platform->primary_button_down().value(); }));
  ASSERT_TRUE(platform->start_dragging("dragged").ok());
  // The system's move loop runs on this thread; the pointer moves from a helper thread.
  std::thread hand([] {
    Sleep(300);
    for (int step = 1; step <= 10; ++step) {
      SetCursorPos(450 + 12 * step, 350 + 7 * step);
      INPUT move{};
      move.type = INPUT_MOUSE;
      move.mi.dwFlags = MOUSEEVENTF_MOVE;
      SendInput(1, &move, sizeof move);
      Sleep(30);
    }
    INPUT release{};
    release.type = INPUT_MOUSE;
    release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &release, sizeof release);
  });
  const bool moved = pump_until([&] { return !moves.empty(); });
  hand.join();
  pump_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(moved);
  EXPECT_EQ(platform->outer_position("dragged").value(), (PhysicalPosition{520, 370}));
  ASSERT_EQ(moves.size(), 1u) << "one move, reported where the drag ended";
  EXPECT_EQ(moves[0].position, (PhysicalPosition{520, 370}));
}

// ---- tray --------------------------------------------------------------------------------

// Wine without a notification area on the X display shows its icons as child windows of a
// stand-alone tray window; a real click on that child reaches the icon's owner as on Windows.
HWND wine_tray_icon() {
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  return tray ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
}

POINT centre_of(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST(Win32Tray, LeftClickReachesTheHandlerAndRightClickOpensTheThreeItemMenu) {
  auto platform = make_platform();
  std::vector<platform::TrayEvent> clicks;
  std::vector<std::string> chosen;
  platform::TrayOptions options;
  options.id = "zunri";
  options.tooltip = "Zunri";
  options.menu = {{"open", "Open Zunri"}, {"buddy", "Show / hide your buddy"}, {"quit", "Quit Zunri"}};
  options.on_event = [&](const platform::TrayEvent& event) {
    if (event.kind == platform::TrayEventKind::Click) clicks.push_back(event);
  };
  options.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  ASSERT_TRUE(platform->create_tray(options).ok());
  HWND icon = nullptr;
  ASSERT_TRUE(pump_until([&] { return (icon = wine_tray_icon()) != nullptr; }));

  click_at(centre_of(icon));
  ASSERT_TRUE(pump_until([&] { return clicks.size() >= 2; }));
  EXPECT_EQ(clicks[0].button, platform::MouseButton::Left);
  EXPECT_EQ(clicks[0].state, platform::ButtonState::Down);
  EXPECT_EQ(clicks[1].button, platform::MouseButton::Left);
  EXPECT_EQ(clicks[1].state, platform::ButtonState::Up);
  EXPECT_TRUE(chosen.empty());

  // The menu's modal loop runs on this thread: a helper thread looks at it and picks the
  // second item with the keyboard.
  std::vector<std::wstring> labels;
  std::thread driver([&] {
    HWND menu_window = wait_for_window([] { return FindWindowW(L"#32768", nullptr); });
    if (!menu_window) return;
    auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, 0x01E1 /* MN_GETHMENU */, 0, 0));
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
      labels.push_back(text);
    }
    tap_key(VK_DOWN);
    tap_key(VK_DOWN);
    tap_key(VK_RETURN);
  });
  click_at(centre_of(icon), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  const bool picked = pump_until([&] { return !chosen.empty(); });
  driver.join();
  ASSERT_TRUE(picked);
  EXPECT_EQ(labels, (std::vector<std::wstring>{L"Open Zunri", L"Show / hide your buddy", L"Quit Zunri"}));
  EXPECT_EQ(chosen, (std::vector<std::string>{"buddy"}));
  EXPECT_EQ(clicks.back().button, platform::MouseButton::Right);
  EXPECT_EQ(clicks.back().state, platform::ButtonState::Up);
}

// ---- task dialog -------------------------------------------------------------------------

// Waits for the task dialog titled `title` and hands it to `act` (on a helper thread).
std::thread drive_dialog(const std::wstring& title, std::function<void(HWND)> act) {
  return std::thread([title, act = std::move(act)] {
    HWND dialog = wait_for_window([&] { return FindWindowW(L"#32770", title.c_str()); });
    if (dialog) act(dialog);
  });
}

HWND child_with_text(HWND parent, const std::wstring& text) {
  struct Search {
    std::wstring text;
    HWND found = nullptr;
  } search{text, nullptr};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t buffer[256] = {};
        GetWindowTextW(child, buffer, 256);
        if (s->text == buffer) {
          s->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(Win32Dialog, TaskDialogAnswersWithTheButtonIndexAndEscapeAnswersNothing) {
  auto platform = make_platform();
  platform::MessageBoxOptions options;
  options.title = "Zunri update";
  options.message =
      "Zunri 0.2.0 is ready (you have 0.1.1). Install it now? Zunri closes for a moment while it updates.";
  options.buttons = {"Install now", "Later"};

  // Escape: no choice, the negative answer.
  std::vector<std::optional<size_t>> answers;
  bool buttons_found = false;
  std::thread escape = drive_dialog(L"Zunri update", [&](HWND dialog) {
    buttons_found = child_with_text(dialog, L"Install now") && child_with_text(dialog, L"Later");
    SetForegroundWindow(dialog);
    Sleep(100);
    tap_key(VK_ESCAPE);
  });
  platform->show_message_box(options, [&](std::optional<size_t> answer) { answers.push_back(answer); });
  EXPECT_TRUE(answers.empty()) << "the box answers later, never while it is being asked";
  const bool answered = pump_until([&] { return !answers.empty(); });
  escape.join();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(buttons_found);
  EXPECT_EQ(answers[0], std::nullopt);

  // A press of "Install now": the first button's index.
  std::thread press = drive_dialog(L"Zunri update", [](HWND dialog) {
    if (HWND button = child_with_text(dialog, L"Install now")) PostMessageW(button, BM_CLICK, 0, 0);
  });
  platform->show_message_box(options, [&](std::optional<size_t> answer) { answers.push_back(answer); });
  const bool pressed = pump_until([&] { return answers.size() == 2; });
  press.join();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(answers[1], std::optional<size_t>(0));
}

// ---- monitors, cursor, button ------------------------------------------------------------

TEST(Win32Desktop, MonitorsCursorAndPrimaryButtonAreTheSystemsOwn) {
  auto platform = make_platform();
  // The Xvfb screen of the test run: one 1920 x 1080 monitor at 96 DPI.
  auto primary = platform->primary_monitor();
  ASSERT_TRUE(primary.ok());
  ASSERT_TRUE(primary.value().has_value());
  EXPECT_EQ(primary.value()->position, (PhysicalPosition{0, 0}));
  EXPECT_EQ(primary.value()->size, (PhysicalSize{1920, 1080}));
  EXPECT_EQ(primary.value()->scale_factor, 1.0);
  auto all = platform->available_monitors();
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all.value().size(), 1u);
  EXPECT_EQ(all.value()[0].name, primary.value()->name);

  SetCursorPos(123, 456);
  auto cursor = platform->cursor_position();
  ASSERT_TRUE(cursor.ok());
  EXPECT_EQ(cursor.value().x, 123.0);
  EXPECT_EQ(cursor.value().y, 456.0);

  EXPECT_FALSE(platform->primary_button_down().value());
  INPUT press{};
  press.type = INPUT_MOUSE;
  press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &press, sizeof press);
  pump_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(platform->primary_button_down().value());
  press.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &press, sizeof press);
  pump_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(platform->primary_button_down().value());
}

}  // namespace
}  // namespace zunri::win32_test

// Unicode GUI programs enter through wmain; the arguments reach GoogleTest as UTF-16.
int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
