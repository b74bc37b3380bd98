/*
 * Decides which addresses the main and buddy windows may load, and hands refused web and mail
 * links to the system opener.
 */
#include "desktop/navigation.h"

namespace zunri::desktop {

ServiceHosts service_hosts(const support::Url& service_origin) {
  const std::string host = service_origin.hostname();
  return {host, "www." + host};
}

void open_external(platform::Platform& platform, const support::Url& url) {
  if (url.scheme == "mailto" || url.scheme == "https" || url.scheme == "http") {
    (void)platform.open_url(url.href());  // a failing opener changes nothing
  }
}

bool main_navigation_rule(platform::Platform& platform, const ServiceHosts& hosts, const support::Url& target) {
  // Any other scheme loads in the window. An http(s) address loads only on one of the two hosts;
  // anything else, including one with no host, goes to open_external and is refused.
  if (target.scheme != "http" && target.scheme != "https") return true;
  if (target.host) {
    const std::string host = target.hostname();
    if (host == hosts.host || host == hosts.www_host) return true;
  }
  open_external(platform, target);
  return false;
}

void main_new_window_rule(platform::Platform& platform, const support::Url& requested) {
  open_external(platform, requested);
}

bool buddy_navigation_rule(std::string_view buddy_page_href, const support::Url& target) {
  const std::string href = target.href();
  return href.size() >= buddy_page_href.size() && href.compare(0, buddy_page_href.size(), buddy_page_href) == 0;
}

}  // namespace zunri::desktop
