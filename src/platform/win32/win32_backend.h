#pragma once
// Private to the Windows backend: the platform object and the records its files share.
// Everything here lives on the UI thread unless a member says otherwise.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <WebView2.h>
// clang-format on

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend_core.h"
#include "platform/win32/win32_platform.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {

using support::narrow;
using support::widen;
using support::windows_error_text;

class Win32Platform;
struct WebViewHost;         // win32_webview_host.h
struct WebViewEnvironment;  // win32_webview_host.h
// Closes the web view's controller (which drops its handlers) before the record goes.
struct WebViewHostDeleter {
  void operator()(WebViewHost* host) const;
};
struct WebViewEnvironmentDeleter {
  void operator()(WebViewEnvironment* environment) const;
};

// Messages of the backend's own windows.
inline constexpr UINT kDrainMessage = WM_APP + 1;         // dispatch window: run queued tasks
inline constexpr UINT kShowDialogMessage = WM_APP + 2;    // dispatch window: lParam a DialogRequest*
inline constexpr UINT kTrayCallbackMessage = WM_APP + 3;  // tray owner window: lParam the mouse message

struct NativeWindow {
  Win32Platform* owner = nullptr;
  std::string label;
  HWND hwnd = nullptr;
  std::function<bool(const std::string&)> on_navigation;
  std::function<void(const std::string&)> on_new_window;
  std::optional<LogicalSize> min_inner_size;
  bool transparent = false;
  bool resizable = true;
  bool activates = true;  // false: WS_EX_NOACTIVATE, shown without taking the foreground
  bool ignore_cursor_events = false;
  bool layered_for_pass_through = false;  // WS_EX_LAYERED was added only for pass-through
  // A transparent window takes the mouse only over these client pixels (its layered surface's
  // alpha, painted again whenever the window's size changes); empty: nowhere.
  std::vector<PhysicalRect> input_region;
  bool fullscreen = false;
  // Maximized while hidden: ShowWindow would show it, so it is maximized when next shown.
  bool maximize_when_shown = false;
  LONG_PTR style_before_fullscreen = 0;
  WINDOWPLACEMENT placement_before_fullscreen{};
  // Events start once the record is complete; a move or size loop reports where it ends.
  bool reporting = false;
  bool in_size_move = false;
  std::optional<PhysicalPosition> last_position;
  std::optional<PhysicalSize> last_size;
  // The window's web view (WebView2), made once the shared environment is ready.
  std::unique_ptr<WebViewHost, WebViewHostDeleter> web;
};

struct TrayEntry {
  Win32Platform* owner = nullptr;
  HWND window = nullptr;  // hidden owner of the icon and its menu
  HMENU menu = nullptr;
  UINT icon_id = 0;
  HICON icon = nullptr;
  TrayOptions options;
};

struct DialogRequest {
  MessageBoxOptions options;
  MessageBoxAnswer answer;
};

// The bookkeeping (queue, window table, listeners, document-start scripts) is the portable
// core's (platform/backend_core.h); what is here are the Win32 and WebView2 calls.
class Win32Platform final : public BackendCore<NativeWindow> {
 public:
  Win32Platform(Win32PlatformOptions options, HWND dispatch_window);
  ~Win32Platform() override;

  // -- event loop, threads (win32_app.cpp) --
  int run(std::function<void()> on_ready) override;
  [[noreturn]] void exit_now(int code) override;
  // Delayed tasks run from timers of the dispatch window.
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // -- windows (win32_window.cpp) --
  Status create_window(const WindowOptions& options) override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status close(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status set_focus(std::string_view label) override;
  Status maximize(std::string_view label) override;
  Status set_fullscreen(std::string_view label, bool fullscreen) override;
  Status set_decorations(std::string_view label, bool decorations) override;
  Status set_inner_size(std::string_view label, PhysicalSize size) override;
  Status set_outer_position(std::string_view label, PhysicalPosition position) override;
  Status start_dragging(std::string_view label) override;
  Status set_ignore_cursor_events(std::string_view label, bool ignore) override;
  // A transparent window's layered surface routes clicks by its alpha (win32_input_surface.cpp).
  ClickThroughMode click_through_mode() const override { return ClickThroughMode::InputRegion; }
  Status set_input_region(std::string_view label, std::span<const PhysicalRect> rects) override;
  Result<bool> is_visible(std::string_view label) const override;
  Result<bool> is_maximized(std::string_view label) const override;
  Result<bool> is_minimized(std::string_view label) const override;
  Result<bool> is_fullscreen(std::string_view label) const override;
  Result<bool> is_decorated(std::string_view label) const override;
  Result<PhysicalPosition> inner_position(std::string_view label) const override;
  Result<PhysicalSize> inner_size(std::string_view label) const override;
  Result<PhysicalPosition> outer_position(std::string_view label) const override;
  Result<double> scale_factor(std::string_view label) const override;

  // -- web views (win32_webview.cpp) --
  Status eval_script(std::string_view label, std::string script) override;
  Status register_protocol(std::string scheme, ProtocolHandler handler) override;
  Status register_host_message_handler(std::string channel, HostMessageHandler handler) override;
  // -- page loads (win32_page_loads.cpp) --
  Status load_url(std::string_view label, const std::string& url) override;
  Status show_error_page(std::string_view label, const std::string& html, const std::string& url) override;

  // -- desktop (win32_desktop.cpp, win32_tray.cpp, win32_dialog.cpp, win32_os.cpp, win32_random.cpp) --
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<CursorPosition> cursor_position() const override;
  Result<bool> primary_button_down() const override;
  Status create_tray(const TrayOptions& options) override;
  void show_message_box(const MessageBoxOptions& options, MessageBoxAnswer answer) override;
  Status open_url(const std::string& url) override;
  Result<std::string> roaming_data_dir(std::string_view identifier) const override;
  Result<std::string> local_data_dir(std::string_view identifier) const override;
  Result<std::string> temp_dir() const override;
  Status random_bytes(std::span<uint8_t> out) const override;
  Status launch(const std::string& program, const std::string& parameters) override;

  // ---- shared between the backend's files (and find, emit, emit_page_load of the core) ----
  // Reports a window's geometry as Moved/Resized events (changes only).
  void report_geometry(NativeWindow& window);
  void window_destroyed(NativeWindow& window);
  // The dispatch window's messages (win32_app.cpp): queued tasks, one per message, and the
  // timers of delayed tasks; the dialog they may carry (win32_dialog.cpp).
  void drain_one() { loop_.drain(); }
  void run_timer(UINT_PTR id);
  void run_dialog(std::unique_ptr<DialogRequest> request);
  void tray_callback(TrayEntry& tray, UINT mouse_message);
  void restore_trays();  // the taskbar was created again: add the icons anew
  const Win32PlatformOptions& options() const { return options_; }
  // Web views (win32_webview_environment.cpp, win32_webview_controller.cpp): a new window's
  // web view is made once the environment is ready; a failure to make either ends the run
  // with a message.
  void attach_web_view(NativeWindow& window, const WindowOptions& options);
  // Whether a WebView2 runtime is there, asked of the loader before anything is shown (true
  // when the loader cannot tell: making the environment will); the message when it is not.
  bool web_view_runtime_present();
  void web_view_runtime_missing();
  void web_view_geometry_changed(NativeWindow& window, bool minimized);
  void web_view_focus(NativeWindow& window);
  void environment_ready(ICoreWebView2Environment* environment);
  void web_view_creation_failed(const std::string& step, HRESULT result);
  void create_controller(const std::string& label);
  void controller_created(const std::string& label, ICoreWebView2Controller* controller);
  void web_view_ready(const std::string& label);
  void navigate(NativeWindow& window, const std::string& url);
  // The browser process of the environment `generation` ended (ProcessFailed and
  // BrowserProcessExited both say so, in either order): every web view is made again from a new
  // environment, once; a report about an environment already replaced changes nothing.
  void browser_process_ended(uint64_t generation);
  void recreate_web_views(uint64_t generation);
  uint64_t web_environment_generation() const;
  const std::map<std::string, ProtocolHandler, std::less<>>& protocols() const { return protocols_; }
  const HostMessageHandler* host_message_handler() const;
  ICoreWebView2Environment* web_environment() const;
  HWND dispatch_window() const { return dispatch_window_; }
  // Test hook: the tray entries (for looking at their menus).
  const std::vector<std::unique_ptr<TrayEntry>>& trays() const { return trays_; }

 private:
  // The core's hooks (win32_app.cpp): one drain message runs one queued task.
  bool wake_loop() override;
  void quit_loop() override;
  // Destroys every window and tray icon without telling the listeners (before-exit clean-up).
  void release_all() override;

  Win32PlatformOptions options_;
  HWND dispatch_window_ = nullptr;  // message-only; its procedure runs queued tasks

  // UI thread only.
  std::vector<std::unique_ptr<TrayEntry>> trays_;
  // Web views: the custom schemes and the host message channel (registered before windows)
  // and the shared environment.
  std::map<std::string, ProtocolHandler, std::less<>> protocols_;
  std::optional<std::pair<std::string, HostMessageHandler>> message_channel_;
  std::unique_ptr<WebViewEnvironment, WebViewEnvironmentDeleter> environment_;
  bool web_view_failure_shown_ = false;
  // Delayed tasks by the id of their timer on the dispatch window.
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
};

// The backend's small helpers.
// The application's default icon at the given size (icon group 32512 of the executable), or
// null when the executable has none.
HICON default_icon(int width, int height);
// Paints a transparent window's layered surface at its current size: alpha 0 (clear, mouse to
// the window below) everywhere but over `region` (client pixels), where it takes the mouse
// (win32_input_surface.cpp). False when the system refused it.
bool paint_input_surface(HWND hwnd, std::span<const PhysicalRect> region);
// The scale of a DPI value (96 DPI is 1.0).
inline double scale_of(UINT dpi) {
  return dpi == 0 ? 1.0 : static_cast<double>(dpi) / 96.0;
}

}  // namespace zunri::platform::win32
