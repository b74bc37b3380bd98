#pragma once
// Where each window's web view may go, and what leaves for the desktop's default handler.

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/url.h"

namespace zunri::desktop {

// The two exact host names the main window stays on: the service host and its www host.
struct ServiceHosts {
  std::string host;
  std::string www_host;
};
ServiceHosts service_hosts(const support::Url& service_origin);

// Hands http, https and mailto addresses to the desktop's default handler; other schemes are
// dropped. Failures are ignored.
void open_external(platform::Platform& platform, const support::Url& url);

// Main window, before each top-level navigation: other schemes go ahead (the engine handles
// them); http(s) stays only on the two service hosts, anything else is opened externally and
// cancelled. Returns whether the navigation proceeds.
bool main_navigation_rule(platform::Platform& platform, const ServiceHosts& hosts, const support::Url& target);

// Main window, when the page asks for a new window: the address goes to the default handler
// (whatever its host) and no window is created.
void main_new_window_rule(platform::Platform& platform, const support::Url& requested);

// Buddy window: only its own page address, possibly with more text after it.
bool buddy_navigation_rule(std::string_view buddy_page_href, const support::Url& target);

}  // namespace zunri::desktop
