#pragma once
// The buddy overlay: a small transparent, frameless, always-on-top window without a taskbar
// entry, created hidden in the bottom-right corner of the primary monitor.

#include <optional>
#include <string_view>

#include "desktop/service_addresses.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::desktop {

inline constexpr std::string_view kBuddyLabel = "buddy";
inline constexpr double kBuddyWidth = 520;
inline constexpr double kBuddyHeight = 440;

// The outer top-left position in logical pixels that puts the window's bottom-right corner
// 24 px left of the primary monitor's right edge and 48 px above its bottom edge; unset when
// the monitor query fails or knows no primary monitor.
std::optional<platform::LogicalPosition> buddy_initial_position(const platform::Platform& platform);

platform::WindowOptions buddy_window_options(const ServiceAddresses& addresses,
                                             std::optional<platform::LogicalPosition> position);

Status create_buddy_window(platform::Platform& platform, const ServiceAddresses& addresses);

}  // namespace zunri::desktop
