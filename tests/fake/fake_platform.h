#pragma once
// A fake platform for unit tests: records every request in `log`, answers queries from
// plain fields that a test sets, and runs posted tasks when the test says so. There is one
// thread: `is_ui_thread` answers `ui_thread` (true unless a test says otherwise), and
// `run_on_ui` runs the task at once.

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zunri::testing {

struct FakeWindow {
  platform::WindowOptions options;
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool focused = false;
  bool ignore_cursor_events = false;
  std::optional<std::vector<platform::PhysicalRect>> input_region;  // unset: never set
  platform::PhysicalPosition inner_position;
  platform::PhysicalPosition outer_position;
  platform::PhysicalSize inner_size;
  double scale_factor = 1.0;
  std::vector<std::string> evaluated_scripts;
};

class FakePlatform : public platform::Platform {
 public:
  // Every request, as "<operation> <label> [args]" (for example "show main",
  // "set_ignore_cursor_events buddy true"), in call order.
  std::vector<std::string> log;
  std::map<std::string, FakeWindow, std::less<>> windows;

  // Make an operation fail: "<operation>" for every label, or "<operation> <label>".
  std::vector<std::string> failing;

  std::optional<platform::Monitor> primary;
  std::vector<platform::Monitor> monitors;
  bool monitor_query_fails = false;
  platform::CursorPosition cursor;
  bool cursor_query_fails = false;
  bool button_down = true;
  // How this platform lets clicks through; a test of the input-region road sets InputRegion.
  platform::ClickThroughMode click_through = platform::ClickThroughMode::WholeWindow;
  // Document-start scripts of both kinds in the order added (a plain script is a maker that
  // ignores the label); `document_scripts_for` gives what a window's documents get.
  std::vector<std::function<std::string(const std::string&)>> document_start_script_makers;
  // The scripts made for `label`, in the order added, as the real backends run them.
  std::vector<std::string> document_scripts_for(const std::string& label) const;
  std::map<std::string, platform::ProtocolHandler> protocols;
  // The host message channel: one, a second is refused (as the Win32 backend does).
  std::map<std::string, platform::HostMessageHandler> message_handlers;
  std::vector<platform::TrayOptions> trays;
  std::vector<std::pair<platform::MessageBoxOptions, platform::MessageBoxAnswer>> message_boxes;
  std::vector<std::string> opened_urls;
  std::vector<std::pair<std::string, std::string>> launched;  // program, parameters
  std::string roaming_dir = "/tmp/zunri-fake/roaming";
  std::string local_dir = "/tmp/zunri-fake/local";
  std::string temp = "/tmp";
  bool ui_thread = true;
  bool loop_running = true;
  std::optional<int> exit_requested;
  std::deque<std::function<void()>> posted;
  // Tasks given to post_after, with their delays, in the order given; a test runs them.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  std::vector<platform::PageLoadListener> page_load_listeners;
  // The html of each show_error_page request (the log names the window and the address).
  std::vector<std::string> error_pages;
  std::vector<std::function<void()>> exit_listeners;
  std::vector<platform::WindowEventListener> event_listeners;
  std::vector<std::function<void(const std::string&)>> created_listeners;

  // Runs the queued posted tasks (and those they post), in order.
  void run_posted();
  // Delivers a window event to every listener; returns whether the close was prevented.
  bool emit(platform::WindowEvent event);
  // Runs the exit listeners, as the end of a normal run does.
  void emit_exit();
  // Delivers a page-load event to every listener.
  void emit_page_load(const platform::PageLoadEvent& event);
  // Runs the delayed tasks queued so far (not those they queue), and forgets them.
  void run_delayed();

  int run(std::function<void()> on_ready) override;
  void add_exit_listener(std::function<void()> listener) override;
  bool request_exit(int code) override;
  [[noreturn]] void exit_now(int code) override;
  void cleanup_before_exit() override;  // logs "cleanup_before_exit"
  bool is_ui_thread() const override { return ui_thread; }
  bool post(std::function<void()> task) override;
  bool run_on_ui(std::function<void()> task) override;
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  Status create_window(const platform::WindowOptions& options) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  void add_window_event_listener(platform::WindowEventListener listener) override;
  void add_window_created_listener(std::function<void(const std::string&)> listener) override;

  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status close(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status set_focus(std::string_view label) override;
  Status maximize(std::string_view label) override;
  Status set_fullscreen(std::string_view label, bool fullscreen) override;
  Status set_decorations(std::string_view label, bool decorations) override;
  Status set_inner_size(std::string_view label, platform::PhysicalSize size) override;
  Status set_outer_position(std::string_view label, platform::PhysicalPosition position) override;
  Status start_dragging(std::string_view label) override;
  Status set_ignore_cursor_events(std::string_view label, bool ignore) override;
  platform::ClickThroughMode click_through_mode() const override { return click_through; }
  // Logged as "set_input_region <label> [x,y wxh; ...]"; fails where the mode is WholeWindow.
  Status set_input_region(std::string_view label, std::span<const platform::PhysicalRect> rects) override;

  Result<bool> is_visible(std::string_view label) const override;
  Result<bool> is_maximized(std::string_view label) const override;
  Result<bool> is_minimized(std::string_view label) const override;
  Result<bool> is_fullscreen(std::string_view label) const override;
  Result<bool> is_decorated(std::string_view label) const override;
  Result<platform::PhysicalPosition> inner_position(std::string_view label) const override;
  Result<platform::PhysicalSize> inner_size(std::string_view label) const override;
  Result<platform::PhysicalPosition> outer_position(std::string_view label) const override;
  Result<double> scale_factor(std::string_view label) const override;

  void add_document_start_script(std::string script) override;
  void add_document_start_script_for_window(
      std::function<std::string(const std::string&)> make_script) override;
  Status eval_script(std::string_view label, std::string script) override;
  Status register_protocol(std::string scheme, platform::ProtocolHandler handler) override;
  Status register_host_message_handler(std::string channel, platform::HostMessageHandler handler) override;
  void add_page_load_listener(platform::PageLoadListener listener) override;
  Status load_url(std::string_view label, const std::string& url) override;  // logs "load_url <label> <url>"
  // logs "show_error_page <label> <url>"
  Status show_error_page(std::string_view label, const std::string& html, const std::string& url) override;

  Result<std::optional<platform::Monitor>> primary_monitor() const override;
  Result<std::vector<platform::Monitor>> available_monitors() const override;
  Result<platform::CursorPosition> cursor_position() const override;
  Result<bool> primary_button_down() const override;
  Status create_tray(const platform::TrayOptions& options) override;
  void show_message_box(const platform::MessageBoxOptions& options,
                        platform::MessageBoxAnswer answer) override;
  Status open_url(const std::string& url) override;

  Result<std::string> roaming_data_dir(std::string_view identifier) const override;
  Result<std::string> local_data_dir(std::string_view identifier) const override;
  Result<std::string> temp_dir() const override;
  Status random_bytes(std::span<uint8_t> out) const override;
  Status launch(const std::string& program, const std::string& parameters) override;

 private:
  bool fails(std::string_view operation, std::string_view label) const;
  // The window, or an error naming the label; logs "<operation> <label><suffix>" when found.
  Result<FakeWindow*> request(std::string_view operation, std::string_view label,
                              std::string_view suffix = "");
  Result<const FakeWindow*> lookup(std::string_view operation, std::string_view label) const;
};

}  // namespace zunri::testing
