#include "view.h"

#include "event_args.h"
#include "runtime.h"
#include "support/windows_text.h"
#include "switches.h"

namespace zunri_standin {

using zunri::support::narrow;
using zunri::support::widen;

namespace {

// Every view's child window uses this one class, registered at most once per process.
const wchar_t kChildClass[] = L"ZunriStandinWebView";

// Asks for the module that contains this function's own address, so the class is registered
// against the module this code is loaded in. UNCHANGED_REFCOUNT means no matching FreeLibrary is
// owed.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

// The view's child window paints nothing (the parent's background shows) and counts the
// left-button presses that reach it, so a test can tell a click that reached the page from one
// that fell through.
LRESULT CALLBACK child_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Returning nonzero reports the background as erased without drawing anything, so the
      // parent's background shows through.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint validate the dirty region; without them Windows would keep sending
      // WM_PAINT.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The pointer is stored only after CreateWindowExW returns, so a press arriving while it is
      // still null is not counted.
      if (auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA))) ++view->clicks;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND make_child(HWND parent, View* view) {
  // The flag is set only when RegisterClassW succeeds, so a failed registration is tried again for
  // the next view.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW type{};
    type.lpfnWndProc = child_procedure;
    type.hInstance = this_module();
    type.lpszClassName = kChildClass;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    registered = RegisterClassW(&type) != 0;
  }
  // The child starts at zero size and gets its real rectangle from put_Bounds.
  HWND child = CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                               this_module(), nullptr);
  // The stored View pointer is not owned. Close destroys the child, so no further messages read it
  // after that.
  if (child) SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  return child;
}

// Shared by the boolean getters: E_POINTER on a null out pointer, otherwise S_OK.
HRESULT read_bool(BOOL* out, bool value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

// ---- settings ------------------------------------------------------------------------

class Settings : public ComObject<StubICoreWebView2Settings3> {
 public:
  // Holds the View so it can read and write the record's settings maps. The three interface IDs
  // passed to ComObject are the ones this object answers for.
  explicit Settings(std::shared_ptr<View> view)
      : ComObject({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3}),
        view_(std::move(view)) {}

// The getter reads settings[Name], which make_controller fills with true. The putter writes both
// maps, so to_json can tell the host's own choices from the defaults. Unlike the putters, the
// getters check neither the thread nor closed.
#define ZUNRI_STANDIN_BOOL_SETTING(Name)                                  \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {            \
    return read_bool(value, view_->settings[#Name]);                      \
  }                                                                       \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {             \
    check_thread("ICoreWebView2Settings::put_" #Name);                    \
    view_->settings[#Name] = view_->settings_put[#Name] = value != FALSE; \
    return S_OK;                                                          \
  }
  ZUNRI_STANDIN_BOOL_SETTING(IsScriptEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(IsWebMessageEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(AreDefaultScriptDialogsEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(IsStatusBarEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(AreDevToolsEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(AreDefaultContextMenusEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(AreHostObjectsAllowed)
  ZUNRI_STANDIN_BOOL_SETTING(IsZoomControlEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(IsBuiltInErrorPageEnabled)
  ZUNRI_STANDIN_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef ZUNRI_STANDIN_BOOL_SETTING

  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    // Stored narrow and widened on every read; the user agent is empty until the host sets one.
    return give_string(widen(view_->user_agent), value);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    // A null value clears the user agent instead of failing.
    view_->user_agent = value ? narrow(value) : std::string();
    return S_OK;
  }

 private:
  std::shared_ptr<View> view_;
};

// ---- the web view ----------------------------------------------------------------------

// Calls after the controller's Close fail with HRESULT_FROM_WIN32(ERROR_INVALID_STATE) (a
// choice: the documentation says most calls fail and does not say how).
#define ZUNRI_STANDIN_OPEN(method) \
  check_thread(method);            \
  if (view_->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

// add_ is guarded, so adding a handler after Close fails. remove_ is not guarded and goes straight
// to the list, which release_handlers has already cleared by then.
#define ZUNRI_STANDIN_EVENT(Name, list, Handler)                                                   \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    ZUNRI_STANDIN_OPEN("ICoreWebView2::add_" #Name);                                               \
    return view_->list.add(handler, token);                                                        \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    return view_->list.remove(token);                                                              \
  }

// Answers for ICoreWebView2 through ICoreWebView2_22 as one object. It owns one Settings object,
// built in the constructor and handed out again by every get_Settings.
class WebView : public ComObject<StubICoreWebView2_22> {
 public:
  explicit WebView(std::shared_ptr<View> view)
      : ComObject({&IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
                   &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
                   &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
                   &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
                   &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
                   &IID_ICoreWebView2_21, &IID_ICoreWebView2_22}),
        view_(std::move(view)),
        settings_(make<Settings>(view_)) {}

  // Always the same Settings object, AddRef'd once for the reference the caller now owns.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::get_Settings");
    if (!out) return E_POINTER;
    *out = settings_.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::get_Source");
    return give_string(widen(view_->source), uri);
  }
  // Navigate returns at once; NavigationStarting runs later from the queue. A URI without a
  // scheme is refused with E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::Navigate");
    if (!uri || !wcschr(uri, L':')) return E_INVALIDARG;
    const std::string target = narrow(uri);
    view_->hung = false;  // a new page, a new renderer's life
    view_->navigations.push_back(target);
    // Counts navigations issued while a script completion is still queued. For example,
    // AddScriptToExecuteOnDocumentCreated followed at once by Navigate raises this count to 1.
    if (!view_->scripts_ready()) ++view_->navigations_before_scripts_ready;
    // If the record is gone or closed by the time the queue runs, the navigation is dropped
    // silently, even though Navigate already returned S_OK.
    std::weak_ptr<View> weak = view_;
    Runtime::get().post([weak, target] {
      if (auto view = weak.lock(); view && !view->closed) view->navigate(target, false, true, true);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::Reload");
    // The queued task reads source when it runs, not at the time of the call, so a navigation that
    // completes in between changes what is reloaded.
    ++view_->reloads;
    view_->hung = false;
    std::weak_ptr<View> weak = view_;
    Runtime::get().post([weak] {
      if (auto view = weak.lock(); view && !view->closed) view->navigate(view->source, false, true, true);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::Stop");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::AddScriptToExecuteOnDocumentCreated");
    if (!script) return E_INVALIDARG;
    // Ids are decimal strings of the list size plus one: the third script added to an empty list
    // gets "3".
    const std::string id = std::to_string(view_->scripts.size() + 1);
    view_->scripts.push_back({id, narrow(script), false});
    // The handler may be null; the queued task then only marks the script completed.
    auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
    std::shared_ptr<View> view = view_;
    Runtime::get().post([view, done, id] {
      // Only the entry with this id changes; scripts_ready turns true once every entry is
      // completed. This task holds the record strongly and does not check closed.
      for (auto& entry : view->scripts) entry.completed = entry.completed || entry.id == id;
      if (done) done->Invoke(S_OK, widen(id).c_str());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated");
    const std::string wanted = id ? narrow(id) : std::string();
    // Removing an unknown id, or passing null, leaves the list unchanged and still returns S_OK.
    std::erase_if(view_->scripts, [&](const Script& script) { return script.id == wanted; });
    return S_OK;
  }
  // Records the script and completes with "null" (the stand-in runs no script; every value
  // the host's scripts compute is unknown).
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::ExecuteScript");
    if (!script) return E_INVALIDARG;
    view_->executed.push_back(narrow(script));
    auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
    Runtime::get().post([done] {
      // Every completion reports S_OK with the JSON text null, whatever the script was.
      if (done) done->Invoke(S_OK, L"null");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::PostWebMessageAsJson");
    // Once the host turns IsWebMessageEnabled off, posts fail with E_ACCESSDENIED and are not
    // recorded.
    if (!view_->settings["IsWebMessageEnabled"]) return E_ACCESSDENIED;
    view_->posted.push_back(json ? narrow(json) : std::string());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::PostWebMessageAsString");
    if (!view_->settings["IsWebMessageEnabled"]) return E_ACCESSDENIED;
    view_->posted.push_back(text ? narrow(text) : std::string());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::AddWebResourceRequestedFilter");
    if (!uri) return E_INVALIDARG;
    // Filters added this way record DOCUMENT as their kinds and with_kinds false, so only the
    // matching plain Remove method can remove them.
    view_->filters.push_back({narrow(uri), static_cast<int>(context),
                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, false});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2::RemoveWebResourceRequestedFilter");
    // kinds is passed as 0 and ignored, because with_kinds is false.
    return remove_filter(uri, static_cast<int>(context), false, 0);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds");
    // A zero kinds mask adds nothing and returns E_INVALIDARG.
    if (!uri || kinds == 0) return E_INVALIDARG;
    view_->filters.push_back({narrow(uri), static_cast<int>(context), static_cast<uint32_t>(kinds), true});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2_22::RemoveWebResourceRequestedFilterWithRequestSourceKinds");
    return remove_filter(uri, static_cast<int>(context), true, static_cast<uint32_t>(kinds));
  }

  ZUNRI_STANDIN_EVENT(NavigationStarting, navigation_starting, ICoreWebView2NavigationStartingEventHandler)
  ZUNRI_STANDIN_EVENT(FrameNavigationStarting, frame_navigation_starting,
                      ICoreWebView2NavigationStartingEventHandler)
  ZUNRI_STANDIN_EVENT(NavigationCompleted, navigation_completed, ICoreWebView2NavigationCompletedEventHandler)
  ZUNRI_STANDIN_EVENT(FrameNavigationCompleted, frame_navigation_completed,
                      ICoreWebView2NavigationCompletedEventHandler)
  ZUNRI_STANDIN_EVENT(NewWindowRequested, new_window, ICoreWebView2NewWindowRequestedEventHandler)
  ZUNRI_STANDIN_EVENT(WebMessageReceived, web_message, ICoreWebView2WebMessageReceivedEventHandler)
  ZUNRI_STANDIN_EVENT(WebResourceRequested, web_resource, ICoreWebView2WebResourceRequestedEventHandler)
  ZUNRI_STANDIN_EVENT(ProcessFailed, process_failed, ICoreWebView2ProcessFailedEventHandler)
  ZUNRI_STANDIN_EVENT(ServerCertificateErrorDetected, certificate_error,
                      ICoreWebView2ServerCertificateErrorDetectedEventHandler)
  ZUNRI_STANDIN_EVENT(DocumentTitleChanged, title_changed, ICoreWebView2DocumentTitleChangedEventHandler)
  ZUNRI_STANDIN_EVENT(SourceChanged, source_changed, ICoreWebView2SourceChangedEventHandler)
  ZUNRI_STANDIN_EVENT(ContentLoading, content_loading, ICoreWebView2ContentLoadingEventHandler)
  ZUNRI_STANDIN_EVENT(HistoryChanged, history_changed, ICoreWebView2HistoryChangedEventHandler)
  ZUNRI_STANDIN_EVENT(WindowCloseRequested, window_close_requested,
                      ICoreWebView2WindowCloseRequestedEventHandler)
  ZUNRI_STANDIN_EVENT(PermissionRequested, permission_requested, ICoreWebView2PermissionRequestedEventHandler)
  ZUNRI_STANDIN_EVENT(ScriptDialogOpening, script_dialog, ICoreWebView2ScriptDialogOpeningEventHandler)
  ZUNRI_STANDIN_EVENT(DOMContentLoaded, dom_content_loaded, ICoreWebView2DOMContentLoadedEventHandler)
  ZUNRI_STANDIN_EVENT(ContainsFullScreenElementChanged, full_screen,
                      ICoreWebView2ContainsFullScreenElementChangedEventHandler)

 private:
  // Removes every entry that matches exactly, so a filter added twice goes in one call. Kinds must
  // match too for the _22 form: a filter added with kinds 3 is not removed by kinds 1, and
  // E_INVALIDARG is returned when nothing matched.
  HRESULT remove_filter(LPCWSTR uri, int context, bool with_kinds, uint32_t kinds) {
    const std::string wanted = uri ? narrow(uri) : std::string();
    const auto before = view_->filters.size();
    std::erase_if(view_->filters, [&](const Filter& filter) {
      return filter.uri == wanted && filter.context == context && filter.with_kinds == with_kinds &&
             (!with_kinds || filter.kinds == kinds);
    });
    return view_->filters.size() < before ? S_OK : E_INVALIDARG;
  }

  std::shared_ptr<View> view_;
  ComPtr<Settings> settings_;
};

#undef ZUNRI_STANDIN_EVENT

// ---- the controller ----------------------------------------------------------------------

class Controller : public ComObject<StubICoreWebView2Controller2> {
 public:
  explicit Controller(std::shared_ptr<View> view)
      : ComObject({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}), view_(std::move(view)) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::get_IsVisible");
    return read_bool(value, view_->visible);
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::put_IsVisible");
    // True only on a false-to-true change, so putting TRUE again while already visible never
    // activates the parent a second time.
    const bool shown_now = !view_->visible && value;
    view_->visible = value != FALSE;
    // SW_SHOWNA shows the child without activating anything; activation comes only from the switch
    // below.
    if (view_->child) ShowWindow(view_->child, view_->visible ? SW_SHOWNA : SW_HIDE);
    // As reported of the real runtime: becoming visible activates the parent and brings it
    // forward, whatever the window's own styles ask.
    if (shown_now && switch_on(Switch::activation) && view_->parent) {
      ++view_->activations;
      SetForegroundWindow(view_->parent);
      SetActiveWindow(view_->parent);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::get_Bounds");
    if (!value) return E_POINTER;
    *value = view_->bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::put_Bounds");
    view_->bounds = value;
    if (view_->child) {
      // Width and height come from right minus left and bottom minus top, for example
      // {10,20,110,70} gives 100 by 50. Passing FALSE means no repaint is requested.
      MoveWindow(view_->child, value.left, value.top, value.right - value.left, value.bottom - value.top,
                 FALSE);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::get_ZoomFactor");
    if (!value) return E_POINTER;
    *value = view_->zoom;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::put_ZoomFactor");
    // Any value is stored as given, with no range check.
    view_->zoom = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::MoveFocus");
    // The focus reason is ignored; focus goes to the child window when there is one.
    if (view_->child) SetFocus(view_->child);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::get_ParentWindow");
    if (!value) return E_POINTER;
    *value = view_->parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::NotifyParentWindowPositionChanged");
    // Only counted, for to_json's parent_moves.
    ++view_->parent_moves;
    return S_OK;
  }
  // Close is synchronous: the child window goes and every handler is released.
  HRESULT STDMETHODCALLTYPE Close() override {
    // Not guarded by ZUNRI_STANDIN_OPEN, so a second Close returns S_OK and does nothing.
    check_thread("ICoreWebView2Controller::Close");
    if (view_->closed) return S_OK;
    view_->closed = true;
    // Clearing the handlers first means nothing registered by the host is raised again. Queued
    // navigation tasks also check closed.
    view_->release_handlers();
    if (view_->child) DestroyWindow(view_->child);
    // Cleared so the child checks in put_IsVisible, put_Bounds and MoveFocus never use the
    // destroyed window.
    view_->child = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller::get_CoreWebView2");
    if (!out) return E_POINTER;
    *out = view_->webview.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller2::get_DefaultBackgroundColor");
    if (!value) return E_POINTER;
    *value = view_->background;
    return S_OK;
  }
  // Alpha other than 0 (transparent) or 255 (opaque) is refused, as the runtime does.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    ZUNRI_STANDIN_OPEN("ICoreWebView2Controller2::put_DefaultBackgroundColor");
    // Partial transparency such as A=128 is refused; background_set turns true only when a value
    // is accepted.
    if (value.A != 0 && value.A != 255) return E_INVALIDARG;
    view_->background = value;
    view_->background_set = true;
    return S_OK;
  }

 private:
  std::shared_ptr<View> view_;
};

#undef ZUNRI_STANDIN_OPEN

// ---- the record ----------------------------------------------------------------------------

std::string View::title() const {
  // The parent's window text, cut to 255 characters; empty when there is no parent.
  wchar_t text[256] = {};
  if (parent) GetWindowTextW(parent, text, 256);
  return narrow(text);
}

// True when no scripts were added.
bool View::scripts_ready() const {
  for (const auto& script : scripts) {
    if (!script.completed) return false;
  }
  return true;
}

// Each EventList in View must appear here, or its handlers would outlive Close.
void View::release_handlers() {
  navigation_starting.clear();
  frame_navigation_starting.clear();
  navigation_completed.clear();
  frame_navigation_completed.clear();
  new_window.clear();
  web_message.clear();
  web_resource.clear();
  process_failed.clear();
  certificate_error.clear();
  title_changed.clear();
  source_changed.clear();
  content_loading.clear();
  history_changed.clear();
  window_close_requested.clear();
  permission_requested.clear();
  script_dialog.clear();
  dom_content_loaded.clear();
  full_screen.clear();
}

// After Close it does nothing. Otherwise each call marks the view hung, raises ProcessFailed and
// records the event.
void View::report_unresponsive(UINT repeat_ms) {
  if (closed) return;
  hung = true;
  ++unresponsive_reports;
  auto args = make<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  process_failed.raise(webview.get(), args.get());
  events.push_back(
      {{"event", "ProcessFailed"},
       {"kind", static_cast<int>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)}});
  // Without the switch there is one report only. hung stays true until Navigate or Reload clears
  // it.
  if (!switch_on(Switch::unresponsive)) return;
  // The runtime reports a hung page again about every 15 s; tests ask for a shorter period.
  const int reports = unresponsive_reports;
  // shared_from_this needs the View to be owned by a shared_ptr, which is how make_controller
  // receives it.
  std::weak_ptr<View> weak = shared_from_this();
  Runtime::get().post_after(repeat_ms, [weak, repeat_ms, reports] {
    auto view = weak.lock();
    // Still the same hang: no load since, and no other report started a chain of its own.
    if (view && view->hung && view->unresponsive_reports == reports) view->report_unresponsive(repeat_ms);
  });
}

bool View::navigate(const std::string& uri, bool frame, bool user_initiated, bool from_host) {
  // Ids start at 1 and grow with every navigation, frame navigations included.
  const uint64_t id = next_navigation_id++;
  auto args = make<NavigationStartingArgs>(widen(uri), user_initiated, id);
  (frame ? frame_navigation_starting : navigation_starting).raise(webview.get(), args.get());
  const bool cancelled = args->cancelled();
  events.push_back({{"event", frame ? "FrameNavigationStarting" : "NavigationStarting"},
                    {"uri", uri},
                    {"id", id},
                    {"from_host", from_host},
                    {"cancelled", cancelled}});
  // Frame navigations never change source, and neither do cancelled ones.
  if (!cancelled && !frame) source = uri;
  // NavigationCompleted follows later: success unless cancelled (OPERATION_CANCELED).
  // The record lives as long as the runtime (it is never removed from its list).
  ComPtr<ICoreWebView2> sender = webview;
  // Completion reports success with status UNKNOWN, or failure with OPERATION_CANCELED, for the
  // same id the starting event carried.
  Runtime::get().post([this, sender, frame, cancelled, id] {
    if (closed) return;
    auto done = make<NavigationCompletedArgs>(
        !cancelled,
        cancelled ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
        id);
    (frame ? frame_navigation_completed : navigation_completed).raise(sender.get(), done.get());
  });
  return cancelled;
}

nlohmann::json View::to_json() const {
  nlohmann::json out;
  out["index"] = index;
  out["title"] = title();
  out["created"] = created;
  out["closed"] = closed;
  // Bounds are written as [left, top, right, bottom], and background below as [A, R, G, B], or
  // null when the host never set one.
  out["bounds"] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  out["visible"] = visible;
  out["background"] = background_set ? nlohmann::json{background.A, background.R, background.G, background.B}
                                     : nlohmann::json(nullptr);
  out["zoom"] = zoom;
  out["parent_moves"] = parent_moves;
  out["settings"] = settings;
  out["settings_put"] = settings_put;
  out["user_agent"] = user_agent;
  out["scripts"] = nlohmann::json::array();
  for (const auto& script : scripts) {
    out["scripts"].push_back({{"id", script.id}, {"text", script.text}, {"completed", script.completed}});
  }
  out["filters"] = nlohmann::json::array();
  for (const auto& filter : filters) {
    out["filters"].push_back({{"uri", filter.uri},
                              {"context", filter.context},
                              {"kinds", filter.kinds},
                              {"with_kinds", filter.with_kinds}});
  }
  out["navigations"] = navigations;
  out["navigations_before_scripts_ready"] = navigations_before_scripts_ready;
  out["source"] = source;
  out["executed"] = executed;
  out["posted"] = posted;
  out["reloads"] = reloads;
  out["hung"] = hung;
  out["unresponsive_reports"] = unresponsive_reports;
  out["activations"] = activations;
  out["clicks"] = clicks;
  out["events"] = events;
  // Handler counts cover these eight event lists only.
  out["handlers"] = {{"NavigationStarting", navigation_starting.size()},
                     {"FrameNavigationStarting", frame_navigation_starting.size()},
                     {"NavigationCompleted", navigation_completed.size()},
                     {"NewWindowRequested", new_window.size()},
                     {"WebMessageReceived", web_message.size()},
                     {"WebResourceRequested", web_resource.size()},
                     {"ProcessFailed", process_failed.size()},
                     {"ServerCertificateErrorDetected", certificate_error.size()}};
  return out;
}

// Every boolean setting starts true in settings alone, so settings_put stays empty until the host
// puts one. The child is made first, from view->parent. webview is set before the controller
// exists, so get_CoreWebView2 always has an object. A failed child creation leaves child null,
// which the controller's methods check.
ComPtr<ICoreWebView2Controller> make_controller(const std::shared_ptr<View>& view) {
  for (const char* name :
       {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled", "IsStatusBarEnabled",
        "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed",
        "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled", "AreBrowserAcceleratorKeysEnabled"}) {
    view->settings[name] = true;
  }
  view->child = make_child(view->parent, view.get());
  view->webview = ComPtr<ICoreWebView2>::share(make<WebView>(view).get());
  return ComPtr<ICoreWebView2Controller>::share(make<Controller>(view).get());
}

}  // namespace zunri_standin
