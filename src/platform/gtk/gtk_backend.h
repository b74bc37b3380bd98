#pragma once
// Private to the Linux backend: the platform object and the per-window record that the
// backend's files share. Everything here lives on the UI thread unless a member says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend_core.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/tray_chooser.h"

namespace zunri::platform::gtk {

class GtkPlatform;

// Binds one host message channel to one window's content manager (the signal's user data).
struct MessageBinding {
  GtkPlatform* owner = nullptr;
  std::string window_label;
  std::string channel;
};

struct NativeWindow {
  GtkPlatform* owner = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::function<bool(const std::string&)> on_navigation;
  std::function<void(const std::string&)> on_new_window;
  bool ignore_cursor_events = false;
  // The input region in physical pixels of the client area; unset: the whole window takes input.
  std::optional<std::vector<PhysicalRect>> input_region;
  bool focus_on_first_map_restored = false;
  // Geometry is reported once it settles: a window manager can pass through intermediate
  // corners on the way (openbox maximizing reports (-1,-1) just before (0,0)), and each
  // reported move shifts the previous position that the window state keeps. `pending_*` is
  // the newest configure event, `last_*` what was last reported, so only changes become events.
  std::optional<PhysicalPosition> pending_position;
  std::optional<PhysicalSize> pending_size;
  std::optional<PhysicalPosition> last_position;
  std::optional<PhysicalSize> last_size;
  guint geometry_settle_source = 0;
  // Loads of the service host started again after the engine cancelled them
  // (gtk_webview_certificate.cpp).
  int cancelled_load_retries = 0;
  bool committed_a_load = false;
  // An error page asked for by a page-load listener is loading: its commit is not the window's
  // page, and its finish is not reported.
  bool error_page_loading = false;
  std::vector<std::unique_ptr<MessageBinding>> message_bindings;
};

struct ProtocolEntry {
  GtkPlatform* owner = nullptr;
  std::string scheme;
  ProtocolHandler handler;
};

// The bookkeeping (queue, window table, listeners, document-start scripts) is the portable
// core's (platform/backend_core.h); what is here are the GTK and WebKitGTK calls.
class GtkPlatform final : public BackendCore<NativeWindow> {
 public:
  explicit GtkPlatform(GtkPlatformOptions options);
  ~GtkPlatform() override;

  // -- event loop, threads (gtk_app.cpp) --
  int run(std::function<void()> on_ready) override;
  [[noreturn]] void exit_now(int code) override;
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // -- windows (gtk_window.cpp) --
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

  // -- web views (gtk_webview.cpp, gtk_webview_scheme.cpp) --
  Status eval_script(std::string_view label, std::string script) override;
  Status register_protocol(std::string scheme, ProtocolHandler handler) override;
  Status register_host_message_handler(std::string channel, HostMessageHandler handler) override;
  // (gtk_page_loads.cpp)
  Status load_url(std::string_view label, const std::string& url) override;
  Status show_error_page(std::string_view label, const std::string& html, const std::string& url) override;

  // -- desktop (gtk_desktop.cpp, gtk_tray.cpp, gtk_dialog.cpp, gtk_os.cpp, gtk_random.cpp) --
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
  NativeWindow* find_by_view(WebKitWebView* view) const;
  void window_destroyed(NativeWindow* window);
  // Reports a window's settled geometry as Moved/Resized events (changes only); the second
  // form does it now for every window whose geometry is still settling.
  void report_settled_geometry(const std::string& label);
  void report_all_settled_geometry();
  // Makes the web view of a new window (gtk_webview.cpp).
  Status attach_web_view(NativeWindow& window, const WindowOptions& options);
  void apply_input_shape(NativeWindow& window);
  // Page loads (gtk_page_loads.cpp): what the web view signals tell, passed to the listeners.
  // report_load_failed answers whether a listener showed an error page in its place.
  void report_load_committed(NativeWindow& window);
  bool report_load_failed(NativeWindow& window, const char* failing_uri, GError* error);
  void report_process_gone(NativeWindow& window);

  HostMessageHandler* message_handler(const std::string& channel);
  const GtkPlatformOptions& options() const { return options_; }
  WebKitWebContext* web_context();

 private:
  // The core's hooks (gtk_app.cpp): GLib runs every queued task from one idle source.
  bool wake_loop() override;
  void quit_loop() override;
  // Destroys every window and tray icon without telling the listeners (before-exit clean-up).
  void release_all() override;
  static gboolean drain_queue(gpointer self);

  GtkPlatformOptions options_;

  // UI thread only.
  std::map<std::string, std::unique_ptr<ProtocolEntry>> protocols_;
  std::map<std::string, HostMessageHandler> message_handlers_;
  std::vector<std::unique_ptr<TrayChooser>> trays_;
  WebKitWebContext* context_ = nullptr;
};

// Connects a new web view's load and process-ended signals to the page-load listeners
// (gtk_page_loads.cpp).
void connect_page_load_signals(NativeWindow& window);
// The test CA (gtk_webview_certificate.cpp): a new web view's certificate errors go to it when
// one is configured; a cancelled first load of the service host, which a refused certificate
// can cause, is started again (true when it was).
void connect_certificate_signals(NativeWindow& window);
bool retry_cancelled_service_load(NativeWindow& window, const char* failing_uri, GError* error);

// The backend's small helpers.
inline double window_scale(GtkWindow* window) {
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}
// A new reference to the application's default icon, or null when the build has none.
GdkPixbuf* default_icon();
// A new reference to the application's icon drawn at size x size pixels, or null.
GdkPixbuf* default_icon_at_size(int size);

}  // namespace zunri::platform::gtk
