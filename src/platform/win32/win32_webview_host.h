#pragma once
// Private to the Windows backend: the WebView2 environment shared by every window and the
// web view of one window. UI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/webview2_com.h"
#include "platform/win32/win32_backend.h"

namespace zunri::platform::win32 {

// The one environment of the process (one browser process and data folder for both windows).
struct WebViewEnvironment {
  enum class State { NotStarted, Creating, Ready, Failed };
  State state = State::NotStarted;
  // Which environment of the run this is: an event of a browser process that has already been
  // replaced carries an older one and changes nothing.
  uint64_t generation = next_generation();
  HMODULE loader = nullptr;  // WebView2Loader.dll, kept loaded for the run
  ComPtr<ICoreWebView2Environment> environment;
  std::vector<std::string> waiting;  // labels of windows waiting for it

  static uint64_t next_generation() {
    static uint64_t last = 0;  // UI thread only, as every environment is made there
    return ++last;
  }
};

struct ErrorPage {
  std::string url;
  std::string html;
};

// One window's web view: its controller once created, and what was asked before it was ready.
struct WebViewHost {
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  bool transparent = false;
  std::string document_script;  // the one top-frame script of this window
  // Handlers, filters and the document script are in place: navigations and scripts go to the
  // engine directly; until then the last asked address and the scripts wait here.
  bool ready = false;
  std::optional<std::string> pending_url;
  std::vector<std::string> pending_scripts;
  std::string last_url;  // the address last asked for (loaded again after the engine is recreated)
  // Addresses of the navigations under way, by the engine's navigation id.
  std::map<uint64_t, std::string> navigations;
  // A page shown in place of `url`, served once by the request filter; its own load is not
  // reported.
  std::optional<ErrorPage> error_page;
  std::optional<uint64_t> error_page_navigation;
  std::vector<std::string> error_page_filters;  // exact-address filters already added
  bool unresponsive_reported = false;           // a hung page is reported once until it loads again
};

// Adds the handlers, request filters and settings of a new controller (win32_webview_events.cpp).
HRESULT add_web_view_handlers(Win32Platform& platform, NativeWindow& window);
// Serves a request of a registered custom scheme or a pending error page
// (win32_webview_scheme.cpp).
HRESULT serve_web_resource(Win32Platform& platform, const std::string& label,
                           ICoreWebView2Environment* environment,
                           ICoreWebView2WebResourceRequestedEventArgs* args);
// Adds the request filters of the registered schemes (win32_webview_scheme.cpp).
void add_scheme_filters(ICoreWebView2* view, const std::vector<std::string>& schemes);
// Adds a filter for exactly `url` (documents only).
void add_exact_filter(ICoreWebView2* view, const std::string& url);
// The certificate-error decision for the pinned test CA (win32_webview_certificate.cpp).
HRESULT decide_certificate_error(const Win32PlatformOptions& options,
                                 ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);

}  // namespace zunri::platform::win32
