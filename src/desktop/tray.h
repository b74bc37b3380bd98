#pragma once
// The tray icon and its menu: a left click brings the main window back; the menu opens the
// main window, asks the main page to toggle the buddy, or quits.

#include <string_view>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::desktop {

// Evaluated as-is in the main window's page: the page answers by showing or hiding its buddy.
inline constexpr std::string_view kToggleBuddyScript =
    "window.dispatchEvent(new CustomEvent('zunri-desktop', { detail: 'toggle-buddy' }))";

// The tray icon `zunri` with the tooltip "Zunri", the application's default icon and the
// menu "Open Zunri" (`open`), "Show / hide your buddy" (`buddy`), "Quit Zunri" (`quit`),
// wired to the two rules below.
platform::TrayOptions tray_options(platform::Platform& platform);

// Creates the tray icon; its failure is the set-up step's failure.
Status create_tray(platform::Platform& platform);

// Click rule: only a left-button release over the icon shows the main window.
void on_tray_event(platform::Platform& platform, const platform::TrayEvent& event);

// Menu rule, by item id (compared byte for byte); an unknown id does nothing.
void on_tray_menu(platform::Platform& platform, std::string_view item_id);

}  // namespace zunri::desktop
