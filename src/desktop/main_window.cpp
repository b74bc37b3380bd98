#include "desktop/main_window.h"

#include <string>

#include "desktop/navigation.h"

namespace zunri::desktop {

platform::WindowOptions main_window_options(platform::Platform& platform, const ServiceAddresses& addresses,
                                            const StartOptions& start) {
  platform::WindowOptions options;
  options.label = std::string(kMainLabel);
  options.url = addresses.main_page.href();
  options.title = "Zunri";
  options.inner_size = platform::LogicalSize{1280, 800};
  options.min_inner_size = platform::LogicalSize{900, 600};
  // Hidden only: it still takes focus once opened (a window created unfocused never does on
  // Windows, where that is the overlay's no-activate style).
  options.visible = !start.background;
  const ServiceHosts hosts = service_hosts(addresses.origin);
  options.on_navigation = [&platform, hosts](const std::string& text) {
    auto target = support::parse(text);
    // The engine hands over addresses it could load; one we cannot read stays out of the window.
    if (!target) return false;
    return main_navigation_rule(platform, hosts, *target);
  };
  options.on_new_window = [&platform](const std::string& text) {
    if (auto requested = support::parse(text)) main_new_window_rule(platform, *requested);
  };
  return options;
}

Status create_main_window(platform::Platform& platform, const ServiceAddresses& addresses,
                          const StartOptions& start) {
  return platform.create_window(main_window_options(platform, addresses, start));
}

void main_window_close_listener(platform::Platform& platform, const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::CloseRequested || event.label != kMainLabel) return;
  if (event.prevent_close) *event.prevent_close = true;
  (void)platform.hide(kMainLabel);  // a failing hide changes nothing
}

}  // namespace zunri::desktop
