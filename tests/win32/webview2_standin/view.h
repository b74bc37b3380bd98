#pragma once
// One web view of the stand-in runtime: the controller and ICoreWebView2 objects the host
// holds, and the record behind them (what the host asked, the handlers it added) that the
// control channel reads and raises events on.

#include <windows.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "com.h"

namespace zunri_standin {

struct Script {
  std::string id;
  std::string text;
  bool completed = false;  // its completion handler ran
};

struct Filter {
  std::string uri;
  int context = 0;
  uint32_t kinds = 0;
  bool with_kinds = false;  // added through ICoreWebView2_22
};

struct View : std::enable_shared_from_this<View> {
  int index = 0;
  HWND parent = nullptr;
  HWND child = nullptr;           // the view's own child window (renders nothing, counts clicks)
  ComPtr<ICoreWebView2> webview;  // the sender of its events
  bool created = false;           // the controller's completion ran
  bool closed = false;

  RECT bounds{};
  bool visible = true;
  bool background_set = false;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  double zoom = 1.0;
  int parent_moves = 0;                      // NotifyParentWindowPositionChanged calls
  std::map<std::string, bool> settings;      // every boolean setting, defaults included
  std::map<std::string, bool> settings_put;  // what the host set
  std::string user_agent;

  std::vector<Script> scripts;
  std::vector<Filter> filters;
  std::vector<std::string> navigations;  // the host's Navigate calls
  int navigations_before_scripts_ready = 0;
  std::string source = "about:blank";
  uint64_t next_navigation_id = 1;
  std::vector<std::string> executed;  // the host's ExecuteScript texts
  std::vector<std::string> posted;    // the host's PostWebMessageAs* texts
  int reloads = 0;
  // A hung renderer (a test's unresponsive report) until the host loads the page again; with
  // the `unresponsive` switch the report repeats while it lasts.
  bool hung = false;
  int unresponsive_reports = 0;
  int activations = 0;  // times showing the view activated its parent (the `activation` switch)
  int clicks = 0;       // left-button presses that reached the child window
  nlohmann::json events = nlohmann::json::array();  // what was raised and what came of it

  EventList<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  EventList<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting;
  EventList<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  EventList<ICoreWebView2NavigationCompletedEventHandler> frame_navigation_completed;
  EventList<ICoreWebView2NewWindowRequestedEventHandler> new_window;
  EventList<ICoreWebView2WebMessageReceivedEventHandler> web_message;
  EventList<ICoreWebView2WebResourceRequestedEventHandler> web_resource;
  EventList<ICoreWebView2ProcessFailedEventHandler> process_failed;
  EventList<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificate_error;
  EventList<ICoreWebView2DocumentTitleChangedEventHandler> title_changed;
  EventList<ICoreWebView2SourceChangedEventHandler> source_changed;
  EventList<ICoreWebView2ContentLoadingEventHandler> content_loading;
  EventList<ICoreWebView2HistoryChangedEventHandler> history_changed;
  EventList<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested;
  EventList<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  EventList<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog;
  EventList<ICoreWebView2DOMContentLoadedEventHandler> dom_content_loaded;
  EventList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> full_screen;

  std::string title() const;
  bool scripts_ready() const;
  void release_handlers();
  nlohmann::json to_json() const;
  // Runs a navigation the way the runtime does: NavigationStarting (or FrameNavigationStarting)
  // now; when not cancelled and top-level, the source changes; NavigationCompleted follows from
  // the queue. Returns whether a handler cancelled it.
  bool navigate(const std::string& uri, bool frame, bool user_initiated, bool from_host);
  // Reports the renderer unresponsive now and, under the `unresponsive` switch, again every
  // `repeat_ms` while it stays hung.
  void report_unresponsive(UINT repeat_ms);
};

// Makes the view record, its child window in `parent` (at once, as the runtime adds its child
// window before CreateCoreWebView2Controller returns) and the objects the host will get.
ComPtr<ICoreWebView2Controller> make_controller(const std::shared_ptr<View>& view);

}  // namespace zunri_standin
