// A new web view's settings and handlers: the navigation and new-window hooks, the host
// message channel, custom-scheme requests, page loads, ended engine processes and, in test
// builds, the pinned test CA. Handlers find their window by label: it may be gone.

#include <cstdint>
#include <cstdio>

#include "platform/webview2_host_rules.h"
#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {
namespace {

// What a production shell turns off: dev tools (release builds), the engine's context menus,
// status bar, zoom and browser keys (reload, find, print, history). Older engines lack the
// last one: the others still apply.
HRESULT apply_settings(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = view->get_Settings(settings.put());
  if (FAILED(result)) return result;
  if (!settings) return E_POINTER;
#ifdef NDEBUG
  settings->put_AreDevToolsEnabled(FALSE);
#endif
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  if (auto settings3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  return S_OK;
}

// Calls the window's navigation hook; false cancels the navigation.
bool navigation_allowed(Win32Platform& platform, const std::string& label, const std::string& url) {
  NativeWindow* w = platform.find(label);
  if (!w || !w->on_navigation) return true;
  auto hook = w->on_navigation;  // the hook may close the window
  return hook(url);
}

// ---- the handlers, each for one window's view, found again by label ----

HRESULT on_navigation_starting(Win32Platform& p, const std::string& label,
                               ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string url = string_of(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  UINT64 id = 0;
  args->get_NavigationId(&id);
  if (!navigation_allowed(p, label, url)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  if (NativeWindow* target = p.find(label); target && target->web) {
    WebViewHost& h = *target->web;
    h.navigations[id] = url;
    if (h.error_page && h.error_page->url == url) h.error_page_navigation = id;
  }
  return S_OK;
}

HRESULT on_frame_navigation_starting(Win32Platform& p, const std::string& label,
                                     ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string url = string_of(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  if (!navigation_allowed(p, label, url)) args->put_Cancel(TRUE);
  return S_OK;
}

// No window is ever made for a page's request: the hook, when there is one, decides.
HRESULT on_new_window_requested(Win32Platform& p, const std::string& label,
                                ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  const std::string url = string_of(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
  NativeWindow* w = p.find(label);
  if (w && w->on_new_window) {
    auto hook = w->on_new_window;
    hook(url);
  }
  return S_OK;
}

HRESULT on_web_message_received(Win32Platform& p, const std::string& label,
                                ICoreWebView2WebMessageReceivedEventArgs* args) {
  const HostMessageHandler* handler = p.host_message_handler();
  if (!handler || !p.find(label)) return S_OK;
  HostMessage message;
  message.window_label = label;
  message.webview_label = label;
  message.source_url = string_of(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
  LPWSTR text = nullptr;
  if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text) {
    message.text = take_string(text);
  } else {
    message.text = string_of(args, &ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson);
  }
  auto run = *handler;  // the handler may register handlers while it runs
  run(message);
  return S_OK;
}

HRESULT on_web_resource_requested(Win32Platform& p, const std::string& label,
                                  ICoreWebView2WebResourceRequestedEventArgs* args) {
  return serve_web_resource(p, label, p.web_environment(), args);
}

HRESULT on_navigation_completed(Win32Platform& p, const std::string& label,
                                ICoreWebView2NavigationCompletedEventArgs* args) {
  NativeWindow* w = p.find(label);
  if (!w || !w->web) return S_OK;
  WebViewHost& h = *w->web;
  UINT64 id = 0;
  args->get_NavigationId(&id);
  std::string url;
  if (auto it = h.navigations.find(id); it != h.navigations.end()) {
    url = it->second;
    h.navigations.erase(it);
  }
  if (h.error_page_navigation == id) {  // a listener's error page, not the window's page
    h.error_page_navigation.reset();
    return S_OK;
  }
  BOOL success = FALSE;
  args->get_IsSuccess(&success);
  PageLoadEvent event;
  event.label = label;
  event.url = url;
  if (success) {
    h.unresponsive_reported = false;
    event.kind = PageLoadEventKind::Committed;
    p.emit_page_load(event);
    return S_OK;
  }
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_WebErrorStatus(&status);
  event.kind = PageLoadEventKind::Failed;
  event.failure = webview2::failure_kind(static_cast<int32_t>(status));
  event.message = webview2::web_error_text(static_cast<int32_t>(status));
  // A navigation replaced or cancelled (by a rule, by a newer load) is no failure.
  if (event.failure == LoadFailureKind::Cancelled) return S_OK;
  std::fprintf(stderr, "zunri: the %s window could not load %s: %s [web error %d]\n", label.c_str(),
               url.c_str(), event.message.c_str(), static_cast<int>(status));
  p.emit_page_load(event);
  return S_OK;
}

// `generation`: the web environment the view belongs to, so that a late report about an
// environment already replaced changes nothing.
HRESULT on_process_failed(Win32Platform& p, const std::string& label, uint64_t generation,
                          ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  NativeWindow* w = p.find(label);
  if (!w || !w->web) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // Every web view of the environment is closed: make them again (once, whichever of the
      // engine's reports comes first).
      p.browser_process_ended(generation);
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (w->web->unresponsive_reported) return S_OK;  // repeats while the page hangs
      w->web->unresponsive_reported = true;
      [[fallthrough]];
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: {
      std::fprintf(stderr, "zunri: the web process of the %s window %s\n", label.c_str(),
                   kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ? "crashed or was killed"
                                                                                  : "stopped responding");
      PageLoadEvent event;
      event.kind = PageLoadEventKind::ProcessGone;
      event.label = label;
      if (sender) event.url = string_of(sender, &ICoreWebView2::get_Source);
      // Reported from the loop, so a listener's reload never runs inside this event.
      Win32Platform* platform = &p;
      p.post([platform, event] { platform->emit_page_load(event); });
      return S_OK;
    }
    default:
      std::fprintf(stderr, "zunri: a helper process of the web views ended (kind %d)\n",
                   static_cast<int>(kind));
      return S_OK;
  }
}

}  // namespace

HRESULT add_web_view_handlers(Win32Platform& platform, NativeWindow& window) {
  WebViewHost& host = *window.web;
  ICoreWebView2* view = host.view.get();
  Win32Platform* p = &platform;
  const std::string label = window.label;

  if (HRESULT result = apply_settings(view); FAILED(result)) return result;
  if (host.transparent) {
    // Only what the page paints shows: nothing of the view's own under it.
    if (auto controller2 = host.controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
  }

  // A handler of this window's view: the platform and the label bound, the sender dropped.
  const auto for_window = [p, label](auto handler) {
    return [p, label, handler](ICoreWebView2*, auto* args) -> HRESULT { return handler(*p, label, args); };
  };
  HRESULT result = S_OK;
  if (FAILED(result = subscribe(view, &ICoreWebView2::add_NavigationStarting,
                                IID_ICoreWebView2NavigationStartingEventHandler,
                                for_window(on_navigation_starting))) ||
      FAILED(result = subscribe(view, &ICoreWebView2::add_FrameNavigationStarting,
                                IID_ICoreWebView2NavigationStartingEventHandler,
                                for_window(on_frame_navigation_starting))) ||
      FAILED(result = subscribe(view, &ICoreWebView2::add_NewWindowRequested,
                                IID_ICoreWebView2NewWindowRequestedEventHandler,
                                for_window(on_new_window_requested))) ||
      FAILED(result = subscribe(view, &ICoreWebView2::add_WebMessageReceived,
                                IID_ICoreWebView2WebMessageReceivedEventHandler,
                                for_window(on_web_message_received))) ||
      FAILED(result = subscribe(view, &ICoreWebView2::add_WebResourceRequested,
                                IID_ICoreWebView2WebResourceRequestedEventHandler,
                                for_window(on_web_resource_requested)))) {
    return result;
  }
  std::vector<std::string> schemes;
  for (const auto& [scheme, handler] : platform.protocols()) schemes.push_back(scheme);
  add_scheme_filters(view, schemes);
  if (host.error_page) {  // asked for before the web view was made
    add_exact_filter(view, host.error_page->url);
    host.error_page_filters.push_back(host.error_page->url);
  }

  const uint64_t generation = platform.web_environment_generation();
  if (FAILED(result = subscribe(view, &ICoreWebView2::add_NavigationCompleted,
                                IID_ICoreWebView2NavigationCompletedEventHandler,
                                for_window(on_navigation_completed))) ||
      FAILED(result = subscribe(
                 view, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler,
                 [p, label, generation](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
                   return on_process_failed(*p, label, generation, sender, args);
                 }))) {
    return result;
  }

  if (!platform.options().trusted_ca_file.empty() && !platform.options().trusted_host.empty()) {
    if (auto view14 = host.view.query<ICoreWebView2_14>(IID_ICoreWebView2_14)) {
      const Win32PlatformOptions* options = &platform.options();
      result =
          subscribe(view14.get(), &ICoreWebView2_14::add_ServerCertificateErrorDetected,
                    IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                    [options](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                      return decide_certificate_error(*options, args);
                    });
      if (FAILED(result)) return result;
    }
  }
  return S_OK;
}

}  // namespace zunri::platform::win32
