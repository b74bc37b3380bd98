// Page loads: what the web views tell about their pages (a page arriving, a failed load, an
// ended page process) goes to the page-load listeners; the loads and error pages they ask for.

#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {

Status Win32Platform::load_url(std::string_view label, const std::string& url) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (!w->web) return fail("the window `" + std::string(label) + "` has no web view");
  w->web->error_page.reset();
  navigate(*w, url);
  return {};
}

Status Win32Platform::show_error_page(std::string_view label, const std::string& html,
                                      const std::string& url) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (!w->web) return fail("the window `" + std::string(label) + "` has no web view");
  WebViewHost& host = *w->web;
  // The page is served once in place of `url` by a filter for exactly that address, so it has
  // the address as its own and loading the address again tries the page itself.
  host.error_page = ErrorPage{url, html};
  if (host.view && std::find(host.error_page_filters.begin(), host.error_page_filters.end(), url) ==
                       host.error_page_filters.end()) {
    add_exact_filter(host.view.get(), url);
    host.error_page_filters.push_back(url);
  }
  navigate(*w, url);
  return {};
}

}  // namespace zunri::platform::win32
