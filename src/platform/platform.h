#pragma once
// The platform layer: the only door to the windowing toolkit and web engine. Everything the
// shell does is written against this interface; the Linux backend (gtk/) implements it on
// GTK 3 + WebKitGTK, a Windows backend implements it on Win32 + WebView2, and the unit tests
// use a fake that records requests and answers queries.
//
// Threads: every call marked [UI] must be made on the UI (event-loop) thread. Calls marked
// [any] may be made from any thread. Other threads reach the UI thread through `post` and
// `run_on_ui`. Window operations name windows by label; a label with no window gives an error
// (or std::nullopt for lookups) and does nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zunri::platform {

// ---- geometry -------------------------------------------------------------------------

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};
// A rectangle in physical pixels of a window's client area (origin at its top-left corner).
struct PhysicalRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalRect&) const = default;
};
// The global cursor in physical screen pixels, as floating point (no rounding at scale 2).
struct CursorPosition {
  double x = 0;
  double y = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;  // top-left corner, physical pixels
  PhysicalSize size;          // full monitor area (not the work area), physical pixels
  double scale_factor = 1.0;
};

// ---- web views ------------------------------------------------------------------------

// A request to a custom protocol served inside a web view (the bridge's transport and the
// shell's own origin).
struct ProtocolRequest {
  std::string window_label;                    // the window whose web view sent it
  std::string webview_label;                   // the web view's label (same as the window's here)
  std::string method;                          // "GET", "POST", ...
  std::string url;                             // full request URL
  std::map<std::string, std::string> headers;  // header names lower-cased
  std::string body;                            // raw bytes
};
struct ProtocolResponse {
  int status = 200;
  std::map<std::string, std::string> headers;
  std::string body;
};
// Answers a protocol request; may be called later and from any thread (the backend hands
// the answer to the UI thread). Must be called exactly once.
using ProtocolResponder = std::function<void(ProtocolResponse)>;
using ProtocolHandler = std::function<void(const ProtocolRequest&, ProtocolResponder)>;

// A message a page posted through the web view's host message channel. The channel carries
// no frame or origin: `source_url` is the web view's current URL.
struct HostMessage {
  std::string window_label;
  std::string webview_label;
  std::string source_url;
  std::string text;
};
using HostMessageHandler = std::function<void(const HostMessage&)>;

// What the engine reports about a window's page: a page began to arrive (its server answered),
// a load failed, or the process that rendered the page ended (crashed or killed), leaving the
// view empty.
enum class PageLoadEventKind { Committed, Failed, ProcessGone };
// Why a load failed, as far as the shell tells failures apart.
enum class LoadFailureKind {
  Network,      // no connection: refused, reset, unreachable, name not resolved, timed out
  Certificate,  // the server's certificate was refused
  Cancelled,    // stopped before it finished (a newer load, a navigation rule)
  Other,
};
struct PageLoadEvent {
  PageLoadEventKind kind = PageLoadEventKind::Committed;
  std::string label;
  std::string url;  // the page's address (ProcessGone: the address the view showed; may be empty)
  LoadFailureKind failure = LoadFailureKind::Other;  // Failed only
  std::string message;                               // Failed only: the engine's text
};
using PageLoadListener = std::function<void(const PageLoadEvent&)>;

// ---- windows --------------------------------------------------------------------------

struct WindowOptions {
  std::string label;
  std::string url;  // the page address, serialized absolute URL
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;  // outer top-left; unset: the system places it
  bool resizable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;  // window and web view backgrounds transparent
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focused = true;  // take focus when created (window and web view)
  bool visible = true;
  // Called before each top-level navigation of the web view with the target URL text;
  // returning false cancels it. Unset: every navigation proceeds.
  std::function<bool(const std::string& url)> on_navigation;
  // Called when the page asks for a new window (a target=_blank link, window.open).
  // When set, no window is ever created for such a request. Unset: the engine's default.
  std::function<void(const std::string& url)> on_new_window;
};

// Moved and Resized describe where a window comes to rest: a burst of intermediate
// geometries (a window manager maximizing, a drag) may be reported as its last one only.
// ScaleChanged: the window's scale factor changed (another monitor, or the desktop's setting).
enum class WindowEventKind { Moved, Resized, CloseRequested, Destroyed, Focused, Unfocused, ScaleChanged };

// How a backend lets mouse input fall through the see-through parts of a window.
enum class ClickThroughMode {
  // Only a whole window passes the mouse through (`set_ignore_cursor_events`): the shell
  // follows the cursor and switches the window as the cursor crosses the page's rectangles.
  WholeWindow,
  // A window takes an input region (`set_input_region`): the system routes every click by it
  // as it happens, with nothing polled.
  InputRegion,
};

struct WindowEvent {
  WindowEventKind kind;
  std::string label;
  PhysicalPosition position;  // Moved: the new outer position
  PhysicalSize size;          // Resized: the new inner size
  // CloseRequested only: set to true by a listener to keep the window open.
  bool* prevent_close = nullptr;
};
using WindowEventListener = std::function<void(const WindowEvent&)>;

// ---- tray -----------------------------------------------------------------------------

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };
struct TrayEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};
struct TrayMenuItem {
  std::string id;
  std::string label;
};
struct TrayOptions {
  std::string id;
  std::string tooltip;
  bool with_default_icon = true;   // the application's default icon, when there is one
  std::vector<TrayMenuItem> menu;  // shown on right click
  std::function<void(const TrayEvent&)> on_event;
  std::function<void(const std::string& item_id)> on_menu;
};

// ---- dialogs --------------------------------------------------------------------------

struct MessageBoxOptions {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // custom labels, in order
  bool information_icon = true;
};
// Index of the chosen button, or std::nullopt when the box was closed (Escape, close button).
using MessageBoxAnswer = std::function<void(std::optional<size_t>)>;

// ---- the platform ---------------------------------------------------------------------

class Platform {
 public:
  virtual ~Platform() = default;

  // -- event loop [UI] --
  // Runs the event loop on the calling thread. `on_ready` runs once when the loop is ready;
  // returns the exit code. When the loop ends (exit request or last window gone), the exit
  // listeners run once while the remaining windows still exist.
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void add_exit_listener(std::function<void()> listener) = 0;
  // [any] Asks the loop to end with `code`. False when the request cannot be delivered (the
  // loop is not running or already gone).
  virtual bool request_exit(int code) = 0;
  // [any] Before-exit clean-up, then the process ends at once with `code`.
  [[noreturn]] virtual void exit_now(int code) = 0;
  // [any] The before-exit clean-up alone (what `exit_now` runs first), for a caller that must
  // release the application before it does something else and only then ends the process
  // (the installer hand-off). Runs the clean-up once: later calls, and `exit_now`, skip it.
  // From the clean-up on, no window or page-load event is delivered (the exit event still is).
  virtual void cleanup_before_exit() = 0;

  // -- threads [any] --
  virtual bool is_ui_thread() const = 0;
  // Queues `task` to run on the UI thread. False when the loop is gone.
  virtual bool post(std::function<void()> task) = 0;
  // Runs `task` on the UI thread and waits for it (runs it directly on the UI thread).
  // False when it could not run (the loop is gone).
  virtual bool run_on_ui(std::function<void()> task) = 0;
  // [UI] Runs `task` on the UI thread once `delay` has passed. False when the loop is gone.
  virtual bool post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // -- windows [UI] --
  virtual Status create_window(const WindowOptions& options) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Listeners see every window's events, in the order they were added.
  virtual void add_window_event_listener(WindowEventListener listener) = 0;
  // Called for every window right after it is created, before the system first shows it.
  virtual void add_window_created_listener(std::function<void(const std::string& label)> listener) = 0;

  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status close(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status set_focus(std::string_view label) = 0;
  virtual Status maximize(std::string_view label) = 0;
  virtual Status set_fullscreen(std::string_view label, bool fullscreen) = 0;
  virtual Status set_decorations(std::string_view label, bool decorations) = 0;
  virtual Status set_inner_size(std::string_view label, PhysicalSize size) = 0;
  virtual Status set_outer_position(std::string_view label, PhysicalPosition position) = 0;
  // Starts the system's window-move loop while the primary button is held.
  virtual Status start_dragging(std::string_view label) = 0;
  // Mouse pass-through: clicks, wheel and hover go to the windows beneath.
  virtual Status set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
  // [any] Which of the two ways below this backend lets clicks through a window.
  virtual ClickThroughMode click_through_mode() const = 0;
  // Only the union of `rects` (physical pixels of the client area) takes mouse input; clicks,
  // wheel and hover anywhere else go to the windows beneath. An empty list lets everything
  // through. The window keeps the region while hidden and across shows; mouse pass-through
  // (`set_ignore_cursor_events` true) overrides it. Fails where the mode is WholeWindow.
  virtual Status set_input_region(std::string_view label, std::span<const PhysicalRect> rects) = 0;

  virtual Result<bool> is_visible(std::string_view label) const = 0;
  virtual Result<bool> is_maximized(std::string_view label) const = 0;
  virtual Result<bool> is_minimized(std::string_view label) const = 0;
  virtual Result<bool> is_fullscreen(std::string_view label) const = 0;
  virtual Result<bool> is_decorated(std::string_view label) const = 0;
  virtual Result<PhysicalPosition> inner_position(std::string_view label) const = 0;
  virtual Result<PhysicalSize> inner_size(std::string_view label) const = 0;
  virtual Result<PhysicalPosition> outer_position(std::string_view label) const = 0;
  virtual Result<double> scale_factor(std::string_view label) const = 0;

  // -- web views [UI] --
  // Scripts placed in every top-level document of every web view created afterwards,
  // before the page's own scripts, in the order added.
  virtual void add_document_start_script(std::string script) = 0;
  // Like add_document_start_script, but the text is made for each web view from its window's
  // label when the web view is created (per-window data such as the bridge's window metadata).
  // Keeps its place in the order among the scripts added either way.
  virtual void add_document_start_script_for_window(
      std::function<std::string(const std::string& window_label)> make_script) = 0;
  // Evaluates a script in the window's page; does not wait for a result.
  virtual Status eval_script(std::string_view label, std::string script) = 0;
  // Serves `scheme` inside every web view created afterwards; registered as secure and
  // CORS-enabled. Register before creating windows.
  virtual Status register_protocol(std::string scheme, ProtocolHandler handler) = 0;
  // A host message channel; `channel` names it for the page. Every backend takes one channel,
  // so a portable caller registers exactly one: whether a second is taken depends on the
  // engine (WebKitGTK names its channels and takes more; WebView2 has one unnamed channel a
  // page, and the Win32 backend refuses a second with an error, as does the fake). A name
  // already registered is refused with an error everywhere.
  virtual Status register_host_message_handler(std::string channel, HostMessageHandler handler) = 0;
  // Listeners see every window's page loads, failures and ended page processes. A failed load
  // that a listener answers with `show_error_page` shows that page instead of the engine's own.
  virtual void add_page_load_listener(PageLoadListener listener) = 0;
  // Loads `url` in the window's web view (also after its page process ended).
  virtual Status load_url(std::string_view label, const std::string& url) = 0;
  // Shows `html` in the window in place of the page at `url`, which stays its address and base:
  // reloading it, or loading `url` again, tries the page itself. Its own load is not reported.
  virtual Status show_error_page(std::string_view label, const std::string& html, const std::string& url) = 0;

  // -- desktop [UI unless noted] --
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  virtual Result<CursorPosition> cursor_position() const = 0;
  virtual Result<bool> primary_button_down() const = 0;
  virtual Status create_tray(const TrayOptions& options) = 0;
  // Shows a native message box owned by no window; `answer` runs on the UI thread.
  virtual void show_message_box(const MessageBoxOptions& options, MessageBoxAnswer answer) = 0;
  // [any] Hands an address to the desktop's default handler.
  virtual Status open_url(const std::string& url) = 0;

  // -- operating system [any] --
  // Per-user folders named by the application identifier (not created here).
  virtual Result<std::string> roaming_data_dir(std::string_view identifier) const = 0;
  virtual Result<std::string> local_data_dir(std::string_view identifier) const = 0;
  virtual Result<std::string> temp_dir() const = 0;
  virtual Status random_bytes(std::span<uint8_t> out) const = 0;
  // Starts `program` with the parameter text `parameters` (the installer hand-off) and does
  // not wait for it.
  virtual Status launch(const std::string& program, const std::string& parameters) = 0;
};

}  // namespace zunri::platform
