// One window's web view: its controller, made in the shared environment once the window
// exists; settings, handlers, request filters and the document script are in place before the
// first navigation, and what was asked meanwhile (an address, scripts) waits until then. Its
// bounds follow the window's client area.

#include <cstdio>

#include "platform/webview2_host_rules.h"
#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {

void WebViewHostDeleter::operator()(WebViewHost* host) const {
  if (host && host->controller) host->controller->Close();  // drops every handler
  delete host;
}

void Win32Platform::create_controller(const std::string& label) {
  NativeWindow* w = find(label);
  ICoreWebView2Environment* environment = web_environment();
  if (!w || !w->web || !environment) return;
  auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this, label](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        NativeWindow* target = find(label);
        if (!target || !target->web || target->web->controller) {
          // The window went first (E_ABORT), or its web view was made again meanwhile.
          if (controller) controller->Close();
          return S_OK;
        }
        if (FAILED(result) || !controller) {
          web_view_creation_failed("creating the web view of the " + label + " window",
                                   FAILED(result) ? result : E_POINTER);
          return S_OK;
        }
        controller_created(label, controller);
        return S_OK;
      });
  const HRESULT started = environment->CreateCoreWebView2Controller(w->hwnd, completed.get());
  if (FAILED(started)) web_view_creation_failed("creating the web view of the " + label + " window", started);
}

void Win32Platform::controller_created(const std::string& label, ICoreWebView2Controller* controller) {
  NativeWindow* w = find(label);
  WebViewHost& host = *w->web;
  host.controller = ComPtr<ICoreWebView2Controller>::share(controller);
  HRESULT result = controller->get_CoreWebView2(host.view.put());
  if (SUCCEEDED(result) && !host.view) result = E_POINTER;
  if (SUCCEEDED(result)) result = add_web_view_handlers(*this, *w);
  if (FAILED(result)) {
    web_view_creation_failed("setting up the web view of the " + label + " window", result);
    return;
  }
  // The document script is in place only once the engine confirms it: navigate after that.
  auto placed = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [this, label](HRESULT placed_result, LPCWSTR) -> HRESULT {
        if (FAILED(placed_result)) {
          web_view_creation_failed("placing the page scripts of the " + label + " window", placed_result);
          return S_OK;
        }
        web_view_ready(label);
        return S_OK;
      });
  result = host.view->AddScriptToExecuteOnDocumentCreated(widen(host.document_script).c_str(), placed.get());
  if (FAILED(result))
    web_view_creation_failed("placing the page scripts of the " + label + " window", result);
}

void Win32Platform::web_view_ready(const std::string& label) {
  NativeWindow* w = find(label);
  if (!w || !w->web || !w->web->controller) return;
  WebViewHost& host = *w->web;
  host.ready = true;
  web_view_geometry_changed(*w, IsIconic(w->hwnd) != FALSE);
  if (host.pending_url) {
    const std::string url = *std::exchange(host.pending_url, std::nullopt);
    navigate(*w, url);
  }
  std::vector<std::string> scripts;
  scripts.swap(host.pending_scripts);
  for (auto& script : scripts) (void)eval_script(label, std::move(script));
}

void Win32Platform::navigate(NativeWindow& w, const std::string& url) {
  WebViewHost& host = *w.web;
  host.last_url = url;
  if (!host.ready) {
    host.pending_url = url;
    return;
  }
  const HRESULT result = host.view->Navigate(widen(url).c_str());
  if (FAILED(result)) {
    std::fprintf(stderr, "zunri: the %s window cannot load %s (HRESULT %s)\n", w.label.c_str(), url.c_str(),
                 webview2::hresult_text(static_cast<uint32_t>(result)).c_str());
  }
}

void Win32Platform::web_view_geometry_changed(NativeWindow& w, bool minimized) {
  if (!w.web || !w.web->controller) return;
  ICoreWebView2Controller* controller = w.web->controller.get();
  // A minimized window's page need not render (and may throttle); the bounds are its client
  // area. The engine has been seen to activate the parent when its view turns visible again:
  // a window that never activates keeps its view visible throughout, and a window restored
  // without being activated gives the foreground back to the window that had it.
  const bool visible = !(minimized && w.activates);
  BOOL was_visible = TRUE;
  if (FAILED(controller->get_IsVisible(&was_visible))) was_visible = !visible;
  if (visible && !was_visible) {
    HWND foreground = GetForegroundWindow();
    controller->put_IsVisible(TRUE);
    if (foreground && foreground != w.hwnd && GetForegroundWindow() == w.hwnd)
      SetForegroundWindow(foreground);
  } else if (!visible && was_visible) {
    controller->put_IsVisible(FALSE);
  }
  if (minimized) return;
  RECT client{};
  GetClientRect(w.hwnd, &client);
  controller->put_Bounds(client);
  controller->NotifyParentWindowPositionChanged();
}

void Win32Platform::web_view_focus(NativeWindow& w) {
  if (!w.activates || !w.web || !w.web->controller) return;
  // Can fail while a modal dialog is up or the window is minimized: the window keeps the focus.
  (void)w.web->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace zunri::platform::win32
