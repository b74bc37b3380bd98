/*
 * Provides an in-memory platform for tests. Windows are records in a map keyed by label, and the
 * failing list makes chosen operations fail, either for every label or for one window. Window
 * commands go through request, which logs them; queries go through lookup, which does not log.
 * Both find the window and apply the failure rule before reading or changing the record's fields.
 * Posted and delayed tasks are accepted only while loop_running is set, and they run only when
 * run, run_posted or run_delayed is called. Window-event, exit, creation and page-load listeners
 * are kept in vectors and called in the order they were added.
 */
#include "fake/fake_platform.h"

#include <cstdlib>

namespace zunri::testing {

using platform::PhysicalPosition;
using platform::PhysicalSize;

// An entry matches either the bare operation name, which fails it for every label, or "operation
// label", which fails it for one window. For example, "show" fails show everywhere, while "show
// main" fails it only for main. For calls with an empty label, only the bare name can match.
bool FakePlatform::fails(std::string_view operation, std::string_view label) const {
  const std::string with_label = std::string(operation) + " " + std::string(label);
  for (const auto& f : failing) {
    if (f == operation || f == with_label) return true;
  }
  return false;
}

// A missing window fails before anything is logged. Otherwise the call is logged, with suffix
// carrying its arguments, even when the failure rule then makes it fail.
Result<FakeWindow*> FakePlatform::request(std::string_view operation, std::string_view label,
                                          std::string_view suffix) {
  auto it = windows.find(label);
  if (it == windows.end()) return fail("window not found: " + std::string(label));
  log.push_back(std::string(operation) + " " + std::string(label) + std::string(suffix));
  if (fails(operation, label)) return fail(std::string(operation) + " failed");
  return &it->second;
}

// Runs the same two checks as request but leaves log untouched, so queries never show up in it.
Result<const FakeWindow*> FakePlatform::lookup(std::string_view operation, std::string_view label) const {
  auto it = windows.find(label);
  if (it == windows.end()) return fail("window not found: " + std::string(label));
  if (fails(operation, label)) return fail(std::string(operation) + " failed");
  return &it->second;
}

// Each task is popped before it runs, so a task that posts another has it run in the same drain.
// The loop ends only when the queue is empty.
void FakePlatform::run_posted() {
  while (!posted.empty()) {
    auto task = std::move(posted.front());
    posted.pop_front();
    task();
  }
}

// Only for CloseRequested does prevent_close point at a local flag that a listener can set to stop
// the close, and the result reports that flag. For every other kind, the result is false.
bool FakePlatform::emit(platform::WindowEvent event) {
  bool prevented = false;
  if (event.kind == platform::WindowEventKind::CloseRequested) event.prevent_close = &prevented;
  for (auto& listener : event_listeners) listener(event);
  return prevented;
}

void FakePlatform::emit_exit() {
  for (auto& listener : exit_listeners) listener();
}

// Calls on_ready, drains the posted tasks, then returns the code from an accepted request_exit, or
// 0 if there was none. It never changes loop_running itself.
int FakePlatform::run(std::function<void()> on_ready) {
  log.push_back("run");
  if (on_ready) on_ready();
  run_posted();
  return exit_requested.value_or(0);
}

void FakePlatform::add_exit_listener(std::function<void()> listener) {
  exit_listeners.push_back(std::move(listener));
}

// Logged even when refused. Without a running loop, it returns false and leaves exit_requested
// unchanged.
bool FakePlatform::request_exit(int code) {
  log.push_back("request_exit " + std::to_string(code));
  if (!loop_running) return false;
  exit_requested = code;
  return true;
}

void FakePlatform::exit_now(int code) {
  // A test that reaches this has already lost: the process would end here.
  std::_Exit(code);
}

void FakePlatform::cleanup_before_exit() {
  log.push_back("cleanup_before_exit");
}

bool FakePlatform::post(std::function<void()> task) {
  if (!loop_running) return false;
  posted.push_back(std::move(task));
  return true;
}

// Runs the task at once on the caller's thread, but only while loop_running is set.
bool FakePlatform::run_on_ui(std::function<void()> task) {
  if (!loop_running) return false;
  task();
  return true;
}

// Logs the call first, then applies the failure rule, then rejects a label that is already taken.
// The optional size and position are converted to the physical types, and the inner position
// starts equal to the outer one.
Status FakePlatform::create_window(const platform::WindowOptions& options) {
  log.push_back("create_window " + options.label);
  if (fails("create_window", options.label)) return fail("create_window failed");
  if (windows.count(options.label)) return fail("a window with label `" + options.label + "` already exists");
  FakeWindow window;
  window.options = options;
  window.visible = options.visible;
  window.focused = options.focused;
  window.decorated = options.decorations;
  if (options.inner_size) {
    window.inner_size = {static_cast<uint32_t>(options.inner_size->width),
                         static_cast<uint32_t>(options.inner_size->height)};
  }
  if (options.position) {
    window.outer_position = {static_cast<int32_t>(options.position->x),
                             static_cast<int32_t>(options.position->y)};
    window.inner_position = window.outer_position;
  }
  windows.emplace(options.label, std::move(window));
  // Listeners run after the window is in the map, so a listener can already query it by label.
  for (auto& listener : created_listeners) listener(options.label);
  return {};
}

bool FakePlatform::has_window(std::string_view label) const {
  return windows.find(label) != windows.end();
}

std::vector<std::string> FakePlatform::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows) labels.push_back(label);
  return labels;
}

void FakePlatform::add_window_event_listener(platform::WindowEventListener listener) {
  event_listeners.push_back(std::move(listener));
}

void FakePlatform::add_window_created_listener(std::function<void(const std::string&)> listener) {
  created_listeners.push_back(std::move(listener));
}

Status FakePlatform::show(std::string_view label) {
  auto w = request("show", label);
  if (!w) return fail(w.error());
  (*w)->visible = true;
  return {};
}

Status FakePlatform::hide(std::string_view label) {
  auto w = request("hide", label);
  if (!w) return fail(w.error());
  (*w)->visible = false;
  return {};
}

// Removes the record without emitting any window event. A later call on the same label fails with
// window not found.
Status FakePlatform::close(std::string_view label) {
  auto w = request("close", label);
  if (!w) return fail(w.error());
  windows.erase(windows.find(label));
  return {};
}

Status FakePlatform::unminimize(std::string_view label) {
  auto w = request("unminimize", label);
  if (!w) return fail(w.error());
  (*w)->minimized = false;
  return {};
}

Status FakePlatform::set_focus(std::string_view label) {
  auto w = request("set_focus", label);
  if (!w) return fail(w.error());
  (*w)->focused = true;
  return {};
}

Status FakePlatform::maximize(std::string_view label) {
  auto w = request("maximize", label);
  if (!w) return fail(w.error());
  (*w)->maximized = true;
  return {};
}

Status FakePlatform::set_fullscreen(std::string_view label, bool fullscreen) {
  auto w = request("set_fullscreen", label, fullscreen ? " true" : " false");
  if (!w) return fail(w.error());
  (*w)->fullscreen = fullscreen;
  return {};
}

Status FakePlatform::set_decorations(std::string_view label, bool decorations) {
  auto w = request("set_decorations", label, decorations ? " true" : " false");
  if (!w) return fail(w.error());
  (*w)->decorated = decorations;
  return {};
}

Status FakePlatform::set_inner_size(std::string_view label, PhysicalSize size) {
  auto w =
      request("set_inner_size", label, " " + std::to_string(size.width) + "x" + std::to_string(size.height));
  if (!w) return fail(w.error());
  (*w)->inner_size = size;
  return {};
}

Status FakePlatform::set_outer_position(std::string_view label, PhysicalPosition position) {
  auto w = request("set_outer_position", label,
                   " " + std::to_string(position.x) + "," + std::to_string(position.y));
  if (!w) return fail(w.error());
  (*w)->outer_position = position;
  return {};
}

// Only logs and applies the failure rule; no window field changes.
Status FakePlatform::start_dragging(std::string_view label) {
  auto w = request("start_dragging", label);
  if (!w) return fail(w.error());
  return {};
}

Status FakePlatform::set_ignore_cursor_events(std::string_view label, bool ignore) {
  auto w = request("set_ignore_cursor_events", label, ignore ? " true" : " false");
  if (!w) return fail(w.error());
  (*w)->ignore_cursor_events = ignore;
  return {};
}

// Each rect adds "x,y wxh" to the log suffix. For example, rects (0,0,10,20) and (5,5,1,1) give "
// [0,0 10x20; 5,5 1x1]".
Status FakePlatform::set_input_region(std::string_view label, std::span<const platform::PhysicalRect> rects) {
  std::string text = " [";
  for (size_t i = 0; i < rects.size(); ++i) {
    const auto& r = rects[i];
    text += (i ? "; " : "") + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
            std::to_string(r.width) + "x" + std::to_string(r.height);
  }
  text += "]";
  // Unless the mode is InputRegion, this fails before request, so the call is neither logged nor
  // recorded.
  if (click_through != platform::ClickThroughMode::InputRegion)
    return fail("this platform takes no input region");
  auto w = request("set_input_region", label, text);
  if (!w) return fail(w.error());
  (*w)->input_region = std::vector<platform::PhysicalRect>(rects.begin(), rects.end());
  return {};
}

Result<bool> FakePlatform::is_visible(std::string_view label) const {
  auto w = lookup("is_visible", label);
  if (!w) return fail(w.error());
  return (*w)->visible;
}

Result<bool> FakePlatform::is_maximized(std::string_view label) const {
  auto w = lookup("is_maximized", label);
  if (!w) return fail(w.error());
  return (*w)->maximized;
}

Result<bool> FakePlatform::is_minimized(std::string_view label) const {
  auto w = lookup("is_minimized", label);
  if (!w) return fail(w.error());
  return (*w)->minimized;
}

Result<bool> FakePlatform::is_fullscreen(std::string_view label) const {
  auto w = lookup("is_fullscreen", label);
  if (!w) return fail(w.error());
  return (*w)->fullscreen;
}

Result<bool> FakePlatform::is_decorated(std::string_view label) const {
  auto w = lookup("is_decorated", label);
  if (!w) return fail(w.error());
  return (*w)->decorated;
}

// Reports the inner position set by create_window. set_outer_position changes only the outer one,
// so the two can differ afterwards.
Result<PhysicalPosition> FakePlatform::inner_position(std::string_view label) const {
  auto w = lookup("inner_position", label);
  if (!w) return fail(w.error());
  return (*w)->inner_position;
}

Result<PhysicalSize> FakePlatform::inner_size(std::string_view label) const {
  auto w = lookup("inner_size", label);
  if (!w) return fail(w.error());
  return (*w)->inner_size;
}

Result<PhysicalPosition> FakePlatform::outer_position(std::string_view label) const {
  auto w = lookup("outer_position", label);
  if (!w) return fail(w.error());
  return (*w)->outer_position;
}

Result<double> FakePlatform::scale_factor(std::string_view label) const {
  auto w = lookup("scale_factor", label);
  if (!w) return fail(w.error());
  return (*w)->scale_factor;
}

// Wraps the fixed script in a maker that ignores the label. Fixed scripts and per-window makers
// then share one list, kept in the order they were added.
void FakePlatform::add_document_start_script(std::string script) {
  document_start_script_makers.push_back([script = std::move(script)](const std::string&) { return script; });
}

void FakePlatform::add_document_start_script_for_window(
    std::function<std::string(const std::string&)> make_script) {
  document_start_script_makers.push_back(std::move(make_script));
}

// Calls every maker with this label, so per-window makers can give a different script for each
// window.
std::vector<std::string> FakePlatform::document_scripts_for(const std::string& label) const {
  std::vector<std::string> scripts;
  for (const auto& make : document_start_script_makers) scripts.push_back(make(label));
  return scripts;
}

Status FakePlatform::eval_script(std::string_view label, std::string script) {
  auto w = request("eval_script", label);
  if (!w) return fail(w.error());
  (*w)->evaluated_scripts.push_back(std::move(script));
  return {};
}

Status FakePlatform::register_protocol(std::string scheme, platform::ProtocolHandler handler) {
  log.push_back("register_protocol " + scheme);
  protocols[std::move(scheme)] = std::move(handler);
  return {};
}

Status FakePlatform::register_host_message_handler(std::string channel,
                                                   platform::HostMessageHandler handler) {
  // Logged before the check, so a refused second channel still appears in log.
  log.push_back("register_host_message_handler " + channel);
  // One channel, the most every backend takes: a caller that needs two fails here as it would
  // on Windows.
  if (!message_handlers.empty())
    return fail("message channel already registered: " + message_handlers.begin()->first);
  message_handlers[std::move(channel)] = std::move(handler);
  return {};
}

void FakePlatform::add_page_load_listener(platform::PageLoadListener listener) {
  page_load_listeners.push_back(std::move(listener));
}

void FakePlatform::emit_page_load(const platform::PageLoadEvent& event) {
  for (size_t i = 0; i < page_load_listeners.size(); ++i) page_load_listeners[i](event);
}

// Stores the new URL in the window's options, so a later read of options.url sees it.
Status FakePlatform::load_url(std::string_view label, const std::string& url) {
  auto w = request("load_url", label, " " + url);
  if (!w) return fail(w.error());
  (*w)->options.url = url;
  return {};
}

Status FakePlatform::show_error_page(std::string_view label, const std::string& html,
                                     const std::string& url) {
  // Only the URL goes to the log; the page's HTML is kept in error_pages for the test to inspect.
  auto w = request("show_error_page", label, " " + url);
  if (!w) return fail(w.error());
  error_pages.push_back(html);
  return {};
}

// The delay is stored with the task, but run_delayed runs every queued task regardless of it.
bool FakePlatform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (!loop_running) return false;
  delayed.emplace_back(delay, std::move(task));
  return true;
}

void FakePlatform::run_delayed() {
  // The list is moved out and cleared before anything runs. A task that schedules another delayed
  // task therefore adds it for the next run_delayed call, not this one.
  auto due = std::move(delayed);
  delayed.clear();
  for (auto& [delay, task] : due) task();
}

// One flag makes both monitor queries fail. Otherwise primary may hold no monitor.
Result<std::optional<platform::Monitor>> FakePlatform::primary_monitor() const {
  if (monitor_query_fails) return fail("monitor query failed");
  return primary;
}

Result<std::vector<platform::Monitor>> FakePlatform::available_monitors() const {
  if (monitor_query_fails) return fail("monitor query failed");
  return monitors;
}

Result<platform::CursorPosition> FakePlatform::cursor_position() const {
  if (cursor_query_fails) return fail("cursor query failed");
  return cursor;
}

Result<bool> FakePlatform::primary_button_down() const {
  return button_down;
}

// Keeps a copy of the options, callbacks included, in trays, so a test can fire them later.
Status FakePlatform::create_tray(const platform::TrayOptions& options) {
  log.push_back("create_tray " + options.id);
  if (fails("create_tray", options.id)) return fail("create_tray failed");
  trays.push_back(options);
  return {};
}

// The answer callback is stored with the box and not called here; answering is left to the test.
void FakePlatform::show_message_box(const platform::MessageBoxOptions& options,
                                    platform::MessageBoxAnswer answer) {
  log.push_back("show_message_box " + options.title);
  message_boxes.emplace_back(options, std::move(answer));
}

// The URL is recorded before the failure check, so a failed open still appears in opened_urls. The
// check uses the bare name, since the label is empty.
Status FakePlatform::open_url(const std::string& url) {
  log.push_back("open_url " + url);
  opened_urls.push_back(url);
  if (fails("open_url", "")) return fail("open_url failed");
  return {};
}

// Joins roaming_dir and the identifier with a slash, so "/r" and "app" give "/r/app". Listing
// roaming_data_dir in failing makes it fail.
Result<std::string> FakePlatform::roaming_data_dir(std::string_view identifier) const {
  if (fails("roaming_data_dir", "")) return fail("no roaming folder");
  return roaming_dir + "/" + std::string(identifier);
}

Result<std::string> FakePlatform::local_data_dir(std::string_view identifier) const {
  return local_dir + "/" + std::string(identifier);
}

Result<std::string> FakePlatform::temp_dir() const {
  return temp;
}

// Byte i is i × 37 + 11 taken modulo 256: 11, 48, 85, and so on, with i = 7 wrapping 270 to 14.
Status FakePlatform::random_bytes(std::span<uint8_t> out) const {
  // Deterministic, so tests can predict keys and folder names.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 37 + 11);
  return {};
}

// Logged before the failure check, but only launches that succeed are added to launched.
Status FakePlatform::launch(const std::string& program, const std::string& parameters) {
  log.push_back("launch " + program + " " + parameters);
  if (fails("launch", "")) return fail("launch failed");
  launched.emplace_back(program, parameters);
  return {};
}

}  // namespace zunri::testing
