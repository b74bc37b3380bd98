// The portable core under both backends, with the toolkit left out: the loop is woken by a
// counter and drained by the test, so each case shows what the backends share without a display.

#include "platform/backend_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace zunri::platform {
namespace {

// The per-window type the core files in its table. It holds only a label, so records can be told
// apart.
struct Record {
  std::string label;
};

// The core and nothing else: every toolkit call of the interface is left out.
class CoreOnly final : public BackendCore<Record> {
 public:
  // The drain mode sets how many queued tasks one wake runs. The cases use All for the GLib
  // behaviour, where a wake runs every queued task, and One for Win32, where a wake runs one task
  // and wakes again while tasks remain.
  explicit CoreOnly(UiTaskQueue::Drain drain) : BackendCore(drain) {}

  // Everything that listeners, tasks and the overrides below write, in order. Each case compares
  // it whole, so both order and count matter.
  std::vector<std::string> trace;
  // Atomic because the waiter case reads it in a spin on the test thread while another thread
  // posts.
  std::atomic<int> wakes{0};
  // Makes wake_loop report failure, which the cases show as a refused post.
  bool wake_fails = false;

  // Forward to the core's loop. The cases show start and post refused once end has run.
  bool start(std::function<void()> first = {}) { return loop_.start(std::move(first)); }
  int end() { return loop_.end(); }
  void drain() { loop_.drain(); }
  void add_window(const std::string& label) {
    windows_.emplace(label, std::make_unique<Record>(Record{label}));
  }
  // Passes the record currently filed under the label, which is null after the first destroy. The
  // cases show that a second destroy emits nothing more.
  void destroy_window(const std::string& label) { forget_window(label, find(label)); }
  void created(const std::string& label) { events_.emit_created(label); }
  void exit_event() { events_.emit_exit(); }
  // A window event of `kind` and a page arriving, as the toolkit would report them.
  bool window_event(WindowEventKind kind, const std::string& label) {
    // The return value is what the close cases read as whether a listener kept the window open.
    return emit({kind, label, {}, {}, nullptr});
  }
  void page_arrived(const std::string& label) {
    PageLoadEvent event;
    event.label = label;
    emit_page_load(event);
  }
  // A running loop with the windows "main" and "buddy", every event recorded in the trace.
  void run_with_two_windows() {
    // Listeners are added before start and before the windows, so no later event is missed.
    trace_all_events();
    (void)start();
    add_window("main");
    add_window("buddy");
  }
  // Records every event of every kind in the trace.
  void trace_all_events() {
    // name maps only the kinds the cases raise; any other kind is traced as "other".
    add_window_event_listener(
        [this](const WindowEvent& e) { trace.push_back("window " + name(e.kind) + " " + e.label); });
    add_window_created_listener([this](const std::string& label) { trace.push_back("created " + label); });
    add_page_load_listener([this](const PageLoadEvent& e) { trace.push_back("page " + e.label); });
    add_exit_listener([this] { trace.push_back("exit"); });
  }

 private:
  static std::string name(WindowEventKind kind) {
    switch (kind) {
      case WindowEventKind::Destroyed:
        return "destroyed";
      case WindowEventKind::CloseRequested:
        return "close";
      case WindowEventKind::Focused:
        return "focused";
      default:
        return "other";
    }
  }
  // Counts a wake instead of waking a toolkit loop. The test calls drain itself in place of the
  // loop handling the wake.
  bool wake_loop() override {
    ++wakes;
    return !wake_fails;
  }
  // Traced so the cases can see the loop being ended, whether by request_exit or by the last
  // window going away.
  void quit_loop() override { trace.push_back("quit"); }
  // Destroys each remaining window by the same path a toolkit destroy takes. The teardown case
  // shows that no "window destroyed" lines follow, because teardown has silenced window events by
  // then.
  void release_all() override {
    trace.push_back("release");
    for (const std::string& label : window_labels()) destroy_window(label);
  }

  // Not the core's: unused here.
  int run(std::function<void()>) override { return 0; }
  [[noreturn]] void exit_now(int) override { std::abort(); }
  bool post_after(std::chrono::milliseconds, std::function<void()>) override { return false; }
  Status create_window(const WindowOptions&) override { return {}; }
  Status show(std::string_view) override { return {}; }
  Status hide(std::string_view) override { return {}; }
  Status close(std::string_view) override { return {}; }
  Status unminimize(std::string_view) override { return {}; }
  Status set_focus(std::string_view) override { return {}; }
  Status maximize(std::string_view) override { return {}; }
  Status set_fullscreen(std::string_view, bool) override { return {}; }
  Status set_decorations(std::string_view, bool) override { return {}; }
  Status set_inner_size(std::string_view, PhysicalSize) override { return {}; }
  Status set_outer_position(std::string_view, PhysicalPosition) override { return {}; }
  Status start_dragging(std::string_view) override { return {}; }
  Status set_ignore_cursor_events(std::string_view, bool) override { return {}; }
  ClickThroughMode click_through_mode() const override { return ClickThroughMode::WholeWindow; }
  Status set_input_region(std::string_view, std::span<const PhysicalRect>) override { return {}; }
  Result<bool> is_visible(std::string_view) const override { return false; }
  Result<bool> is_maximized(std::string_view) const override { return false; }
  Result<bool> is_minimized(std::string_view) const override { return false; }
  Result<bool> is_fullscreen(std::string_view) const override { return false; }
  Result<bool> is_decorated(std::string_view) const override { return false; }
  Result<PhysicalPosition> inner_position(std::string_view) const override { return PhysicalPosition{}; }
  Result<PhysicalSize> inner_size(std::string_view) const override { return PhysicalSize{}; }
  Result<PhysicalPosition> outer_position(std::string_view) const override { return PhysicalPosition{}; }
  Result<double> scale_factor(std::string_view) const override { return 1.0; }
  Status eval_script(std::string_view, std::string) override { return {}; }
  Status register_protocol(std::string, ProtocolHandler) override { return {}; }
  Status register_host_message_handler(std::string, HostMessageHandler) override { return {}; }
  Status load_url(std::string_view, const std::string&) override { return {}; }
  Status show_error_page(std::string_view, const std::string&, const std::string&) override { return {}; }
  Result<std::optional<Monitor>> primary_monitor() const override { return std::optional<Monitor>{}; }
  Result<std::vector<Monitor>> available_monitors() const override { return std::vector<Monitor>{}; }
  Result<CursorPosition> cursor_position() const override { return CursorPosition{}; }
  Result<bool> primary_button_down() const override { return false; }
  Status create_tray(const TrayOptions&) override { return {}; }
  void show_message_box(const MessageBoxOptions&, MessageBoxAnswer) override {}
  Status open_url(const std::string&) override { return {}; }
  Result<std::string> roaming_data_dir(std::string_view) const override { return std::string(); }
  Result<std::string> local_data_dir(std::string_view) const override { return std::string(); }
  Result<std::string> temp_dir() const override { return std::string(); }
  Status random_bytes(std::span<uint8_t>) const override { return {}; }
  Status launch(const std::string&, const std::string&) override { return {}; }
};

// Posts a task that writes `text` into the trace when it runs.
std::function<void()> note(CoreOnly& core, std::string text) {
  // Captures the core by reference, so the task must run or be dropped while the core is alive.
  // Each case's core outlives its steps.
  return [&core, text = std::move(text)] { core.trace.push_back(text); };
}

// Turns a bool answer into "<what> taken" or "<what> refused", so the expected traces read as
// sentences.
void say(CoreOnly& core, bool answer, const std::string& what) {
  core.trace.push_back(what + (answer ? " taken" : " refused"));
}

// Picks the core's registration for the event type at compile time, so add_listener_that_adds
// serves both window and page-load events.
template <class Event>
void add_listener(CoreOnly& core, std::function<void(const Event&)> listener) {
  if constexpr (std::is_same_v<Event, WindowEvent>) {
    core.add_window_event_listener(std::move(listener));
  } else {
    core.add_page_load_listener(std::move(listener));
  }
}

// A listener that, on its first event, adds four more (the last notes what it sees), then notes
// the event. Its captures are small on purpose: they live inside the listener's own storage,
// which a list that moved its listeners while one runs would free under it.
template <class Event>
void add_listener_that_adds(CoreOnly& c) {
  // `added` is a mutable capture, so only the first event adds listeners. The original listener
  // notes "first" after adding, yet "late" follows it, because the new listeners sit after it in
  // the list and still receive the event being delivered.
  add_listener<Event>(c, [core = &c, added = false](const Event& e) mutable {
    if (!added) {
      added = true;
      for (int i = 0; i < 4; ++i) {
        // Only the last of the four notes, so the trace shows that a listener added after the list
        // grew by four still gets the current event and the next ones, once each.
        add_listener<Event>(*core, [core, i](const Event& later) {
          if (i == 3) core->trace.push_back("late " + later.label);
        });
      }
    }
    core->trace.push_back("first " + e.label);
  });
}

// One scenario: the drain mode the core is built with, the steps run on a fresh core, and the
// whole trace they must produce.
struct CoreCase {
  const char* name;
  UiTaskQueue::Drain drain;
  std::function<void(CoreOnly&)> steps;
  std::vector<std::string> expected;
};

const CoreCase kCases[] = {
    {"GLib drains every queued task from one wake, the first-run task ahead of them",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       // Posts made before start are taken, and only "wakes 1" shows after start. That one wake
       // runs the first-run task ahead of the earlier posts.
       say(c, c.post(note(c, "a")), "post");
       say(c, c.post(note(c, "b")), "post");
       say(c, c.start(note(c, "ready")), "start");
       c.trace.push_back("wakes " + std::to_string(c.wakes));
       c.drain();
       c.drain();  // a wake with nothing queued runs nothing
     },
     {"post taken", "post taken", "start taken", "wakes 1", "ready", "a", "b"}},
    {"Win32 runs one task per wake and wakes again while tasks remain",
     UiTaskQueue::Drain::One,
     [](CoreOnly& c) {
       // After two posts, only one wake is counted. Draining runs "a" and wakes again because "b"
       // remains. Draining "b" empties the queue, so the count stays at 2.
       say(c, c.start(), "start");
       say(c, c.post(note(c, "a")), "post");
       say(c, c.post(note(c, "b")), "post");
       c.trace.push_back("wakes " + std::to_string(c.wakes));
       c.drain();
       c.trace.push_back("wakes " + std::to_string(c.wakes));
       c.drain();
       c.trace.push_back("wakes " + std::to_string(c.wakes));
     },
     {"start taken", "post taken", "post taken", "wakes 1", "a", "wakes 2", "b", "wakes 2"}},
    {"a loop that cannot be woken refuses the task, and later tasks still run",
     UiTaskQueue::Drain::One,
     [](CoreOnly& c) {
       (void)c.start();
       // A failed wake refuses the task, and "lost" never runs. The next post, with waking
       // restored, is taken, and drain runs only "b".
       c.wake_fails = true;
       say(c, c.post(note(c, "lost")), "post");
       c.wake_fails = false;
       say(c, c.post(note(c, "b")), "post");
       c.drain();
     },
     {"post refused", "post taken", "b"}},
    {"the loop has ended: tasks, exit requests and a second run are refused",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       (void)c.start();
       // The exit request goes through the queue, so nothing quits until drain runs it. end then
       // returns its code, 3. After that, post, request_exit and start are all refused, and the
       // last drain runs nothing.
       say(c, c.request_exit(3), "exit 3");
       c.drain();  // the exit request reaches the loop through the queue
       c.trace.push_back("code " + std::to_string(c.end()));
       say(c, c.post(note(c, "late")), "post");
       say(c, c.request_exit(4), "exit 4");
       say(c, c.start(), "start");
       c.drain();
     },
     {"exit 3 taken", "quit", "code 3", "post refused", "exit 4 refused", "start refused"}},
    {"a task is dropped unrun when the loop ends: it is destroyed, and a waiter learns it did not run",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       (void)c.start();
       // Starts true, so "refused" can only come from run_on_ui returning false. The waiter thread
       // blocks in run_on_ui until its task is run or dropped, and join comes before the read, so
       // the thread's write is seen.
       bool waited = true;
       std::thread waiter([&] { waited = c.run_on_ui([] {}); });
       while (c.wakes == 0) std::this_thread::yield();  // the waiter's task is queued
       // The deleter traces "dropped" when the last copy of the pointer is destroyed. After
       // owner.reset that copy lives only inside the posted task, so "dropped" with no "ran" shows
       // end destroyed the task unrun.
       auto owner = std::shared_ptr<int>(new int(0), [&c](int* p) {
         c.trace.push_back("dropped");
         delete p;
       });
       say(c, c.post([&c, owner] { c.trace.push_back("ran"); }), "post");
       owner.reset();
       (void)c.end();
       waiter.join();
       say(c, waited, "run_on_ui");
     },
     {"post taken", "dropped", "run_on_ui refused"}},
    {"a listener added while an event is delivered sees that event and the next ones",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       // Each event type gets its own adding listener, so window and page-load delivery are
       // checked separately.
       add_listener_that_adds<WindowEvent>(c);
       add_listener_that_adds<PageLoadEvent>(c);
       (void)c.window_event(WindowEventKind::Focused, "main");
       (void)c.window_event(WindowEventKind::Focused, "buddy");
       c.page_arrived("page");
     },
     {"first main", "late main", "first buddy", "late buddy", "first page", "late page"}},
    {"a listener keeps a window open by preventing its close",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       c.add_window_event_listener([](const WindowEvent& e) {
         // Writes only when the event carries a flag, and keeps only "main", so closing "buddy" is
         // refused.
         if (e.prevent_close) *e.prevent_close = e.label == "main";
       });
       say(c, c.window_event(WindowEventKind::CloseRequested, "main"), "close main: kept,");
       say(c, c.window_event(WindowEventKind::CloseRequested, "buddy"), "close buddy: kept,");
     },
     {"close main: kept, taken", "close buddy: kept, refused"}},
    {"the last window gone ends the running loop",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       // "created" traces once and destroying "main" traces "window destroyed main", but the
       // second destroy finds no record and adds nothing. Destroying "buddy", the last window,
       // then ends the running loop ("quit").
       c.run_with_two_windows();
       c.created("main");
       c.destroy_window("main");
       c.destroy_window("main");  // no record: nothing more
       c.destroy_window("buddy");
     },
     {"created main", "window destroyed main", "window destroyed buddy", "quit"}},
    {"teardown silences window and page-load events, once; the exit event still comes",
     UiTaskQueue::Drain::All,
     [](CoreOnly& c) {
       // Before teardown the page load is traced. Teardown calls release_all at once, and the
       // second call adds no second "release". Afterwards the close is not kept, the page load is
       // silent and the table is empty. The exit event is still delivered.
       c.run_with_two_windows();
       c.page_arrived("main");
       c.cleanup_before_exit();  // on the UI thread: releases at once, no Destroyed, no loop end
       c.cleanup_before_exit();  // once only
       say(c, c.window_event(WindowEventKind::CloseRequested, "main"), "close main: kept,");
       c.page_arrived("main");
       c.trace.push_back("windows " + std::to_string(c.window_labels().size()));
       (void)c.end();
       c.exit_event();
     },
     {"page main", "release", "close main: kept, refused", "windows 0", "exit"}},
};

// Each case builds a fresh core with its own drain mode, so no listener, window or task carries
// over between cases.
TEST(BackendCore, SharedBookkeepingOfBothBackends) {
  for (const CoreCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CoreOnly core(c.drain);
    c.steps(core);
    EXPECT_EQ(core.trace, c.expected);
  }
}

// erase removes a record only when the pointer given is the one filed under the label. stranger
// has the same label but a different address, so it returns false and leaves the table as it was.
TEST(WindowTable, FindsByLabelAndForgetsOnlyTheRecordFiledUnderIt) {
  WindowTable<Record> table;
  table.emplace("main", std::make_unique<Record>(Record{"main"}));
  Record* main = table.find("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(table.find("buddy"), nullptr);
  const Record stranger{"main"};  // a window destroyed while it was being created, never filed
  EXPECT_FALSE(table.erase("main", &stranger));
  EXPECT_EQ(table.labels(), std::vector<std::string>{"main"});
  EXPECT_TRUE(table.erase("main", main));
  EXPECT_TRUE(table.empty());
  // Pins the message not_found builds for a label and how Status exposes it.
  EXPECT_EQ(Status(not_found("buddy")).error(), "window not found: buddy");
}

}  // namespace
}  // namespace zunri::platform
