#pragma once
// The listeners of a backend's events (window, window created, exit, page load) and the one
// rule for delivering them, the same for every backend: in the order added, a listener added
// while an event is delivered sees that event too, and once the backend tears its windows
// down (the before-exit clean-up) window and page-load events stop, so no listener acts on
// windows that are going away. UI thread only.

#include <deque>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace zunri::platform {

class BackendEvents {
 public:
  using CreatedListener = std::function<void(const std::string& label)>;
  using ExitListener = std::function<void()>;

  void add_window_listener(WindowEventListener listener);
  void add_created_listener(CreatedListener listener);
  void add_exit_listener(ExitListener listener);
  void add_page_load_listener(PageLoadListener listener);

  // A window event; for a close request, whether a listener prevented it (never while silent).
  bool emit_window(WindowEvent event);
  void emit_created(const std::string& label);
  // The final exit event, after the loop has ended (also after a teardown).
  void emit_exit();
  void emit_page_load(const PageLoadEvent& event);

  // The windows are being torn down: window and page-load events are dropped from now on.
  void silence() { silent_ = true; }
  bool silent() const { return silent_; }

 private:
  // Deques: a listener added during a delivery never moves the one that is running.
  std::deque<WindowEventListener> window_listeners_;
  std::deque<CreatedListener> created_listeners_;
  std::deque<ExitListener> exit_listeners_;
  std::deque<PageLoadListener> page_load_listeners_;
  bool silent_ = false;
};

}  // namespace zunri::platform
