#pragma once
// The portable core under every backend: the part of the platform interface that is
// bookkeeping rather than toolkit calls, answered once for all backends. It holds the UI task
// queue and loop state, the window table, the event listeners and the document-start
// scripts; a backend derives from it, keeps only its toolkit calls, and gives three hooks:
// how its loop is woken, how it ends, and how it releases its windows and tray icons.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend_events.h"
#include "platform/document_start_scripts.h"
#include "platform/platform.h"
#include "platform/ui_task_queue.h"
#include "platform/window_table.h"

namespace zunri::platform {

template <class Window>
class BackendCore : public Platform {
 public:
  // -- event loop, threads --
  void add_exit_listener(std::function<void()> listener) final {
    events_.add_exit_listener(std::move(listener));
  }
  bool request_exit(int code) final {
    if (!loop_.set_exit_code(code)) return false;
    return post([this] { quit_loop(); });
  }
  void cleanup_before_exit() final {
    loop_.run_once_before_exit([this] { tear_down(); });
  }
  bool is_ui_thread() const final { return loop_.is_ui_thread(); }
  bool post(std::function<void()> task) final { return loop_.post(std::move(task)); }
  bool run_on_ui(std::function<void()> task) final { return loop_.run_on_ui(std::move(task)); }

  // -- windows --
  bool has_window(std::string_view label) const final { return windows_.find(label) != nullptr; }
  std::vector<std::string> window_labels() const final { return windows_.labels(); }
  void add_window_event_listener(WindowEventListener listener) final {
    events_.add_window_listener(std::move(listener));
  }
  void add_window_created_listener(std::function<void(const std::string&)> listener) final {
    events_.add_created_listener(std::move(listener));
  }

  // -- web views --
  void add_document_start_script(std::string script) final { scripts_.add(std::move(script)); }
  void add_document_start_script_for_window(
      std::function<std::string(const std::string&)> make_script) final {
    scripts_.add_for_window(std::move(make_script));
  }
  void add_page_load_listener(PageLoadListener listener) final {
    events_.add_page_load_listener(std::move(listener));
  }

  // ---- for the backend's files ----
  Window* find(std::string_view label) const { return windows_.find(label); }
  // A new window's record with what every backend keeps (owner, label, navigation hooks), not
  // yet filed; an error when the label is taken.
  Result<std::unique_ptr<Window>> new_window_record(const WindowOptions& options) {
    if (windows_.find(options.label))
      return fail("a window with label `" + options.label + "` already exists");
    auto record = std::make_unique<Window>();
    record->owner = static_cast<decltype(record->owner)>(this);
    record->label = options.label;
    record->on_navigation = options.on_navigation;
    record->on_new_window = options.on_new_window;
    return record;
  }
  // A query about the window of `label`: `read(window)`'s answer, or the "window not found" error.
  template <class Answer, class Read>
  Result<Answer> query(std::string_view label, Read read) const {
    const Window* window = windows_.find(label);
    if (!window) return not_found(label);
    return read(*window);
  }
  // Delivers an event to every listener; for a close request, whether one prevented it.
  bool emit(WindowEvent event) { return events_.emit_window(std::move(event)); }
  void emit_page_load(const PageLoadEvent& event) { events_.emit_page_load(event); }

 protected:
  explicit BackendCore(UiTaskQueue::Drain drain) : loop_(drain, [this] { return wake_loop(); }) {}

  // Asks the loop to drain the queue soon (`loop_.drain()`). Called with the queue's lock
  // held: it must neither post nor wait. False when the loop cannot be reached.
  virtual bool wake_loop() = 0;
  // [UI] Ends the running loop (an exit request, the last window gone).
  virtual void quit_loop() = 0;
  // [UI] Destroys every window and tray icon; the events are already silenced.
  virtual void release_all() = 0;

  // [UI] Silences the events, then releases what the backend holds (the before-exit clean-up
  // and the backend's destructor).
  void tear_down() {
    events_.silence();
    release_all();
  }
  // [UI] A window's record is gone: removed from the table (`record` filed under `label`),
  // then, unless tearing down, its Destroyed event; the last window gone ends the loop, unvetoed.
  void forget_window(const std::string& label, const Window* record) {
    if (!windows_.erase(label, record)) return;  // destroyed while being created
    if (events_.silent()) return;
    emit({WindowEventKind::Destroyed, label, {}, {}, nullptr});
    if (windows_.empty() && loop_.running()) quit_loop();
  }

  UiTaskQueue loop_;
  WindowTable<Window> windows_;
  BackendEvents events_;
  DocumentStartScripts scripts_;
};

}  // namespace zunri::platform
