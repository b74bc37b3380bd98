#pragma once
// The main window: the web app in a normal, decorated, resizable window that keeps to the
// service's hosts and hides instead of closing.

#include <string_view>

#include "desktop/service_addresses.h"
#include "desktop/start_options.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::desktop {

inline constexpr std::string_view kMainLabel = "main";

// The main window's creation options, with the navigation and new-window rules wired in. A
// background start creates it hidden: its page loads all the same.
platform::WindowOptions main_window_options(platform::Platform& platform, const ServiceAddresses& addresses,
                                            const StartOptions& start = {});

Status create_main_window(platform::Platform& platform, const ServiceAddresses& addresses,
                          const StartOptions& start = {});

// Close requests of the `main` window hide it; every other event passes untouched.
void main_window_close_listener(platform::Platform& platform, const platform::WindowEvent& event);

}  // namespace zunri::desktop
