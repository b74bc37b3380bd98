// The web-view operations of the platform interface: script evaluation, custom schemes and
// the host message channel (registered before the first window: the engine fixes its schemes
// when the shared environment is made). The document-start scripts are the core's, placed as
// one top-frame script in each web view (win32_webview_environment.cpp).

#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {

Status Win32Platform::eval_script(std::string_view label, std::string script) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (!w->web) return fail("the window `" + std::string(label) + "` has no web view");
  WebViewHost& host = *w->web;
  if (!host.ready) {
    host.pending_scripts.push_back(std::move(script));
    return {};
  }
  // The result is not waited for; the engine wants a completion all the same.
  auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
  const HRESULT result = host.view->ExecuteScript(widen(script).c_str(), done.get());
  if (FAILED(result)) return fail("cannot evaluate a script in the window `" + std::string(label) + "`");
  return {};
}

Status Win32Platform::register_protocol(std::string scheme, ProtocolHandler handler) {
  if (protocols_.count(scheme)) return fail("protocol already registered: " + scheme);
  if (environment_) return fail("custom protocols are registered before the first window: " + scheme);
  protocols_.emplace(std::move(scheme), std::move(handler));
  return {};
}

Status Win32Platform::register_host_message_handler(std::string channel, HostMessageHandler handler) {
  // The engine has one message channel per page (window.chrome.webview.postMessage).
  if (message_channel_) return fail("message channel already registered: " + message_channel_->first);
  message_channel_.emplace(std::move(channel), std::move(handler));
  return {};
}

const HostMessageHandler* Win32Platform::host_message_handler() const {
  return message_channel_ ? &message_channel_->second : nullptr;
}

}  // namespace zunri::platform::win32
