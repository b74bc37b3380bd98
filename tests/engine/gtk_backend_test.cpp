// The Linux backend against the real toolkit and web engine.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine_support.h"

// Xlib last: its macros (Status, None, Bool) collide with names above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status
#undef None
#undef Bool

namespace zunri::engine_test {
namespace {

using platform::HostMessage;
using platform::ProtocolRequest;
using platform::ProtocolResponder;
using platform::ProtocolResponse;
using platform::WindowOptions;

// Pages of the test protocol, by path.
std::map<std::string, std::string>& pages() {
  // Maps paths such as "/hello.html" to HTML. Tests add entries before creating windows, and
  // entries are never removed, so they persist across tests.
  static std::map<std::string, std::string> p;
  return p;
}
// Every request the zt handler received, in order; SetUp clears it and the fetch test inspects it.
std::vector<ProtocolRequest>& requests() {
  static std::vector<ProtocolRequest> r;
  return r;
}
std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}

// Posts a message to the test through the host message channel.
constexpr const char* kReport =
    "function report(t){window.webkit.messageHandlers.test.postMessage(String(t));}";

// No 'ready' report is appended; each test puts its own report into the body.
std::string page(const std::string& body) {
  return std::string("<!doctype html><html><head><script>") + kReport + "</script></head><body>" + body +
         "</body></html>";
}

class GtkBackend : public ::testing::Test {
 protected:
  // Registers on the shared platform, which persists for the whole process, so these scripts, the
  // protocol and the channel also serve every later test.
  static void SetUpTestSuite() {
    platform::Platform& p = shared_platform();
    // Before any window: scripts, the protocol and the channel reach the views made afterwards.
    p.add_document_start_script("window.__early = 'set before the page';");
    p.add_document_start_script_for_window(
        [](const std::string& label) { return "window.__label = '" + label + "';"; });
    ASSERT_TRUE(p.register_protocol("zt", [](const ProtocolRequest& request, ProtocolResponder respond) {
                   requests().push_back(request);
                   const std::string path = request.url.substr(std::string("zt://localhost").size());
                   if (path == "/echo") {
                     // Answered later, from another thread: the backend finishes it on the UI thread.
                     std::thread([body = request.body, respond] {
                       ProtocolResponse r;
                       r.headers["Content-Type"] = "text/plain";
                       r.body = "pong:" + body;
                       respond(r);
                     }).detach();
                     return;
                   }
                   ProtocolResponse r;
                   auto it = pages().find(path);
                   // An unknown path answers 404 with the body "missing" and no content type.
                   if (it == pages().end()) {
                     r.status = 404;
                     r.body = "missing";
                   } else {
                     r.headers["Content-Type"] = "text/html";
                     r.body = it->second;
                   }
                   respond(r);
                 }).ok());
    ASSERT_TRUE(p.register_host_message_handler("test", [](const HostMessage& m) {
                   messages().push_back(m.window_label + "|" + m.text);
                 }).ok());
  }

  void SetUp() override {
    messages().clear();
    requests().clear();
  }

  // Destroy what the test made, so the next one starts from no window.
  void TearDown() override {
    // Destroys each window through destroy, so every test starts the shared platform with no
    // window.
    for (const auto& label : p().window_labels()) destroy(label);
  }

  static platform::Platform& p() { return shared_platform(); }

  static void destroy(const std::string& label) {
    // close() asks first; the tests register no veto, so the window goes.
    (void)p().close(label);
    // has_window can stay true until the loop has handled the close, so the loop runs until the
    // window is gone.
    spin_until([&] { return !p().has_window(label); });
  }

  static bool has_message(const std::string& text) {
    for (const auto& m : messages()) {
      if (m == text) return true;
    }
    return false;
  }

  // Base options for a zt page: a 400x300 logical inner size and a title equal to the label, which
  // toplevel_by_title relies on to find the X window.
  static WindowOptions options(const std::string& label, const std::string& path) {
    WindowOptions o;
    o.label = label;
    o.url = "zt://localhost" + path;
    o.title = label;
    o.inner_size = platform::LogicalSize{400, 300};
    return o;
  }

  // A hidden, transparent, frameless window like the buddy; false when it cannot be made.
  static bool create_overlay(const std::string& label) {
    // The page reports 'ready', but callers of create_overlay do not wait for it.
    pages()["/" + label + ".html"] = page("<script>report('ready')</script>");
    auto o = options(label, "/" + label + ".html");
    o.transparent = true;
    o.decorations = false;
    o.visible = false;
    o.focused = false;
    return p().create_window(o).ok();
  }
};

// With the default options, the window is visible once it exists.
TEST_F(GtkBackend, WindowWithWebViewLoadsALocalPage) {
  pages()["/hello.html"] = page("<script>report('loaded ' + location.href)</script>");
  ASSERT_TRUE(p().create_window(options("w1", "/hello.html")).ok());
  EXPECT_TRUE(p().has_window("w1"));
  ASSERT_TRUE(spin_until([] { return has_message("w1|loaded zt://localhost/hello.html"); }));
  auto visible = p().is_visible("w1");
  ASSERT_TRUE(visible.ok());
  EXPECT_TRUE(*visible);
}

// The global start script sets __early and the per-window one sets __label to "early"; both must
// already hold when the page's script runs.
TEST_F(GtkBackend, DocumentStartScriptsRunBeforeThePagesOwnScript) {
  pages()["/early.html"] = page("<script>report(window.__early + ' / ' + window.__label)</script>");
  ASSERT_TRUE(p().create_window(options("early", "/early.html")).ok());
  ASSERT_TRUE(spin_until([] { return has_message("early|set before the page / early"); }));
}

// Inside the iframe, typeof gives "undefined", which shows the start scripts go into the top frame
// only.
TEST_F(GtkBackend, DocumentStartScriptsStayOutOfFrames) {
  pages()["/frame.html"] = page("<script>report('frame sees ' + typeof window.__early)</script>");
  pages()["/framed.html"] = page("<iframe src='/frame.html'></iframe>");
  ASSERT_TRUE(p().create_window(options("framed", "/framed.html")).ok());
  ASSERT_TRUE(spin_until([] { return has_message("framed|frame sees undefined"); }));
}

TEST_F(GtkBackend, NavigationHookCancelsATopLevelNavigation) {
  pages()["/nav.html"] = page(
      "<script>addEventListener('load', () => { location.href = 'https://blocked.test/x';"
      " setTimeout(() => report('still ' + location.href), 500); });</script>");
  std::vector<std::string> seen;
  auto o = options("nav", "/nav.html");
  o.on_navigation = [&](const std::string& url) {
    seen.push_back(url);
    return url.rfind("zt://", 0) == 0;
  };
  ASSERT_TRUE(p().create_window(o).ok());
  ASSERT_TRUE(spin_until([] { return has_message("nav|still zt://localhost/nav.html"); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"zt://localhost/nav.html", "https://blocked.test/x"}));
}

TEST_F(GtkBackend, WindowOpenAndBlankLinksReachTheNewWindowHookAndCreateNoWindow) {
  pages()["/open.html"] = page(
      "<a id='blank' target='_blank' href='https://elsewhere.test/blank'>x</a>"
      "<script>report('ready')</script>");
  std::vector<std::string> requested;
  auto o = options("opener", "/open.html");
  o.on_new_window = [&](const std::string& url) { requested.push_back(url); };
  ASSERT_TRUE(p().create_window(o).ok());
  ASSERT_TRUE(spin_until([] { return has_message("opener|ready"); }));
  // Number of toolkit toplevels before the requests; it must be unchanged afterwards to show that
  // no hidden window was made either.
  const guint toplevels = g_list_length(gtk_window_list_toplevels());
  // Script evaluated by the host counts as a user gesture, as a click would.
  ASSERT_TRUE(p().eval_script("opener", "window.open('https://elsewhere.test/popup')").ok());
  ASSERT_TRUE(spin_until([&] { return requested.size() == 1; }));
  ASSERT_TRUE(p().eval_script("opener", "document.getElementById('blank').click()").ok());
  ASSERT_TRUE(spin_until([&] { return requested.size() == 2; }));
  EXPECT_EQ(requested,
            (std::vector<std::string>{"https://elsewhere.test/popup", "https://elsewhere.test/blank"}));
  // Gives any late window 200 ms to appear before counting.
  spin_for(std::chrono::milliseconds(200));
  EXPECT_EQ(p().window_labels(), std::vector<std::string>{"opener"});
  EXPECT_EQ(g_list_length(gtk_window_list_toplevels()), toplevels);
}

TEST_F(GtkBackend, ProtocolHandlerAnswersAFetchFromAnotherThread) {
  pages()["/fetch.html"] = page(
      "<script>fetch('/echo', {method: 'POST', body: 'ping', headers: {'X-Probe': 'yes'}})"
      ".then(r => r.text()).then(t => report(t), e => report('failed ' + e))</script>");
  ASSERT_TRUE(p().create_window(options("fetcher", "/fetch.html")).ok());
  ASSERT_TRUE(spin_until([] { return has_message("fetcher|pong:ping"); }));
  bool saw_post = false;
  for (const auto& r : requests()) {
    if (r.url == "zt://localhost/echo") {
      saw_post = true;
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.body, "ping");
      EXPECT_EQ(r.window_label, "fetcher");
      // Header names reach the handler in lowercase, so X-Probe is found as "x-probe".
      EXPECT_EQ(r.headers.count("x-probe"), 1u);
    }
  }
  EXPECT_TRUE(saw_post);
}

// The toolkit window of the toplevel with this title, or null.
GdkWindow* toplevel_by_title(const std::string& title) {
  GList* all = gtk_window_list_toplevels();
  GdkWindow* found = nullptr;
  // Stops at the first match; titles here equal labels, so the label picks the window.
  for (GList* l = all; l && !found; l = l->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
    if (t && title == t) found = gtk_widget_get_window(GTK_WIDGET(l->data));
  }
  g_list_free(all);
  return found;
}

// The X server's input shape of the window as (x, y, width, height) rectangles.
std::vector<std::array<int, 4>> input_shape(const std::string& title) {
  std::vector<std::array<int, 4>> shape;
  GdkWindow* gw = toplevel_by_title(title);
  if (!gw) return shape;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  // XSync first, so shape changes made through the toolkit have reached the server before it is
  // asked.
  XSync(display, False);
  int count = 0, ordering = 0;
  // ShapeInput asks for the input shape; a count of 0 means no part of the window takes the mouse.
  XRectangle* rects = XShapeGetRectangles(display, GDK_WINDOW_XID(gw), ShapeInput, &count, &ordering);
  for (int i = 0; i < count; ++i) shape.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return shape;
}

// How many rectangles of the window take the mouse.
int input_rectangles(const std::string& title) {
  return static_cast<int>(input_shape(title).size());
}

TEST_F(GtkBackend, PassThroughTogglesTheInputShapeAndSurvivesHideAndShow) {
  // A fully pass-through window has zero input rectangles. The check after hide and show proves
  // that pass-through survives the window being unmapped and mapped again.
  ASSERT_TRUE(create_overlay("shape"));
  ASSERT_TRUE(p().show("shape").ok());
  ASSERT_TRUE(spin_until([] { return p().is_visible("shape").ok() && *p().is_visible("shape"); }));
  EXPECT_GT(input_rectangles("shape"), 0);
  ASSERT_TRUE(p().set_ignore_cursor_events("shape", true).ok());
  EXPECT_EQ(input_rectangles("shape"), 0);
  ASSERT_TRUE(p().hide("shape").ok());
  // Not asserted: if the wait times out, the show below still runs.
  spin_until([] { return !*p().is_visible("shape"); });
  ASSERT_TRUE(p().show("shape").ok());
  ASSERT_TRUE(spin_until([] { return *p().is_visible("shape"); }));
  spin_for(std::chrono::milliseconds(200));  // let the window manager handle the map
  EXPECT_EQ(input_rectangles("shape"), 0);
  ASSERT_TRUE(p().set_ignore_cursor_events("shape", false).ok());
  EXPECT_GT(input_rectangles("shape"), 0);
}

TEST_F(GtkBackend, InputRegionBecomesTheInputShapeAndSurvivesHideAndShow) {
  using Shape = std::vector<std::array<int, 4>>;
  EXPECT_EQ(p().click_through_mode(), platform::ClickThroughMode::InputRegion);
  ASSERT_TRUE(create_overlay("region"));
  const platform::PhysicalRect rects[] = {{10, 20, 30, 40}, {100, 0, 5, 5}};
  ASSERT_TRUE(p().set_input_region("region", rects).ok());  // set while hidden
  // The server lists the rectangles in its own order, which here puts the one at y 0 before the
  // one at y 20; the expectations follow that order.
  EXPECT_EQ(input_shape("region"), (Shape{{100, 0, 5, 5}, {10, 20, 30, 40}}));
  ASSERT_TRUE(p().show("region").ok());
  ASSERT_TRUE(spin_until([] { return p().is_visible("region").ok() && *p().is_visible("region"); }));
  spin_for(std::chrono::milliseconds(200));  // let the window manager handle the map
  EXPECT_EQ(input_shape("region"), (Shape{{100, 0, 5, 5}, {10, 20, 30, 40}}));
  // Pass-through overrides the region; turned off, the region is back.
  ASSERT_TRUE(p().set_ignore_cursor_events("region", true).ok());
  EXPECT_EQ(input_shape("region"), Shape{});
  ASSERT_TRUE(p().set_ignore_cursor_events("region", false).ok());
  EXPECT_EQ(input_shape("region"), (Shape{{100, 0, 5, 5}, {10, 20, 30, 40}}));
  ASSERT_TRUE(p().hide("region").ok());
  spin_until([] { return !*p().is_visible("region"); });
  ASSERT_TRUE(p().show("region").ok());
  ASSERT_TRUE(spin_until([] { return *p().is_visible("region"); }));
  spin_for(std::chrono::milliseconds(200));
  EXPECT_EQ(input_shape("region"), (Shape{{100, 0, 5, 5}, {10, 20, 30, 40}}));
  // An empty region lets every click through.
  ASSERT_TRUE(p().set_input_region("region", {}).ok());
  EXPECT_EQ(input_shape("region"), Shape{});
  // An unknown label is an error, not a no-op.
  EXPECT_FALSE(p().set_input_region("no-such-window", rects).ok());
}

TEST_F(GtkBackend, HiddenWindowIsNotVisibleAndCloseVetoKeepsIt) {
  pages()["/hidden.html"] = page("<script>report('ready')</script>");
  auto o = options("hidden", "/hidden.html");
  o.visible = false;
  ASSERT_TRUE(p().create_window(o).ok());
  // The hidden window still loads its page, so 'ready' arrives without the window being shown.
  ASSERT_TRUE(spin_until([] { return has_message("hidden|ready"); }));  // loads while hidden
  EXPECT_FALSE(*p().is_visible("hidden"));
  struct Seen {
    bool veto = true;
    int close_requests = 0;
  };
  // Held by shared_ptr because the listener stays registered after the test returns and must not
  // refer to locals.
  auto seen = std::make_shared<Seen>();  // the listener outlives the test
  p().add_window_event_listener([seen](const platform::WindowEvent& e) {
    if (e.kind == platform::WindowEventKind::CloseRequested && e.label == "hidden") {
      ++seen->close_requests;
      // The veto applies only when the event offers a prevent_close flag.
      if (seen->veto && e.prevent_close) *e.prevent_close = true;
    }
  });
  // close() itself succeeds even though the listener vetoes; the window stays.
  ASSERT_TRUE(p().close("hidden").ok());
  spin_for(std::chrono::milliseconds(100));
  EXPECT_EQ(seen->close_requests, 1);
  EXPECT_TRUE(p().has_window("hidden"));
  seen->veto = false;
  destroy("hidden");
  EXPECT_FALSE(p().has_window("hidden"));
}

// Where the X server has a window's client area on the screen, asked directly.
std::pair<int, int> server_client_origin(const std::string& title) {
  GdkWindow* gw = toplevel_by_title(title);
  if (!gw) return {-1, -1};
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  int x = 0, y = 0;
  Window child = 0;
  // Translates the client origin (0, 0) into root coordinates, giving the position the server
  // holds, independent of the backend's own record.
  XTranslateCoordinates(display, GDK_WINDOW_XID(gw), DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

TEST_F(GtkBackend, MovesAreReportedOnceTheGeometrySettles) {
  pages()["/moving.html"] = page("<script>report('ready')</script>");
  ASSERT_TRUE(p().create_window(options("moving", "/moving.html")).ok());
  ASSERT_TRUE(spin_until([] { return p().is_visible("moving").ok() && *p().is_visible("moving"); }));
  spin_for(std::chrono::milliseconds(400));  // the first placement settles and is reported
  auto moves = std::make_shared<std::vector<platform::PhysicalPosition>>();  // the listener outlives the test
  p().add_window_event_listener([moves](const platform::WindowEvent& e) {
    if (e.kind == platform::WindowEventKind::Moved && e.label == "moving") moves->push_back(e.position);
  });
  // A burst of moves straight at the server, each its own configure event, as a window manager
  // sends while maximizing: only where the window comes to rest is a move of the window.
  GdkWindow* gw = toplevel_by_title("moving");
  ASSERT_NE(gw, nullptr);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  // The moves go to (80, 40), (160, 80) and (240, 120), with x always twice y; only the last one
  // is expected as the single Moved event.
  for (int step : {40, 80, 120}) {
    XMoveWindow(display, GDK_WINDOW_XID(gw), step * 2, step);
    XSync(display, False);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);  // the backend sees it
  }
  // Waits for the first Moved event, then 300 ms more so that any extra one would also be counted.
  ASSERT_TRUE(spin_until([&] { return !moves->empty(); }));
  spin_for(std::chrono::milliseconds(300));
  ASSERT_EQ(moves->size(), 1u);
  EXPECT_EQ(moves->front().x, 240);
  EXPECT_EQ(moves->front().y, 120);
  // The client corner the backend keeps from configure events is where the server has it.
  auto inner = p().inner_position("moving");
  ASSERT_TRUE(inner.ok());
  const auto server = server_client_origin("moving");
  EXPECT_EQ(inner->x, server.first);
  EXPECT_EQ(inner->y, server.second);
}

TEST_F(GtkBackend, QueriesFromAnotherThreadRunOnTheUiThread) {
  pages()["/q.html"] = page("<script>report('ready')</script>");
  ASSERT_TRUE(p().create_window(options("q", "/q.html")).ok());
  std::atomic<bool> done{false};
  bool ran_on_ui = false;
  bool delivered = false;
  // The worker posts the query while the UI thread keeps spinning below, so the posted job can run
  // on the loop; the plain bools are read only after join.
  std::thread worker([&] {
    delivered = p().run_on_ui([&] { ran_on_ui = p().is_ui_thread() && p().has_window("q"); });
    done = true;
  });
  ASSERT_TRUE(spin_until([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(ran_on_ui);
}

TEST_F(GtkBackend, RunCallsReadyOnceAndEndsWithTheRequestedCodeWhileWindowsExist) {
  pages()["/run.html"] = page("<script>report('ready')</script>");
  int ready = 0;
  auto window_at_exit = std::make_shared<std::vector<bool>>();
  // Records whether the "run" window still exists when exit listeners run; the test expects
  // exactly one call, with the window present.
  p().add_exit_listener([window_at_exit] { window_at_exit->push_back(p().has_window("run")); });
  const int code = p().run([&] {
    ++ready;
    ASSERT_TRUE(p().create_window(options("run", "/run.html")).ok());
    // The exit is requested from another thread, after create_window has returned inside the ready
    // callback.
    std::thread([] { p().request_exit(7); }).detach();
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(*window_at_exit, std::vector<bool>{true});
  // The loop is over: nothing more can be posted.
  EXPECT_FALSE(p().post([] {}));
  EXPECT_FALSE(p().request_exit(0));
}

}  // namespace
}  // namespace zunri::engine_test
