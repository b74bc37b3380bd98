// Page loads: what the web views tell about their pages (a page arriving, a failed load, an
// ended page process) goes to the page-load listeners; the loads and error pages they ask for;
// delayed tasks on the UI thread.

#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {

void Win32Platform::add_page_load_listener(PageLoadListener listener) {
  page_load_listeners_.push_back(std::move(listener));
}

void Win32Platform::emit_page_load(const PageLoadEvent& event) {
  if (tearing_down_) return;
  // By index: a listener may add listeners while the event is delivered.
  for (size_t i = 0; i < page_load_listeners_.size(); ++i) page_load_listeners_[i](event);
}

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

bool Win32Platform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    if (loop_state_ == LoopState::Ended) return false;
  }
  const UINT_PTR id = next_timer_++;
  const auto ms =
      static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(USER_TIMER_MINIMUM, delay.count()));
  if (!SetTimer(dispatch_window_, id, ms, nullptr)) return false;
  timers_.emplace(id, std::move(task));
  return true;
}

void Win32Platform::run_timer(UINT_PTR id) {
  KillTimer(dispatch_window_, id);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  std::function<void()> task = std::move(it->second);
  timers_.erase(it);
  if (task) task();
}

}  // namespace zunri::platform::win32
