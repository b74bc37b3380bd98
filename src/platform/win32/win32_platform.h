#pragma once
// The Windows backend of the platform layer (Win32; the web views come with WebView2).
//
// What callers of this backend should know:
// - Build it on the thread that will run the event loop: that thread becomes the UI thread.
//   Making it sets the process per-monitor DPI aware (the manifest carries no DPI entry), so
//   make it before any window of the process exists.
// - Windows are real top-level windows with the requested styles; the buddy-style options
//   give a layered, topmost tool window that never activates, and mouse pass-through adds
//   WS_EX_TRANSPARENT. The web-view operations answer "the Windows web view is not built
//   yet" for now.
// - Other threads reach the UI thread through a message-only window; nothing here runs a
//   message loop of its own besides `run` (the system's modal loops of the tray menu, the
//   task dialog and a window drag excepted).

#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::platform::win32 {

struct Win32PlatformOptions {
  // Names the per-user local data folder that holds the web views' data.
  std::string identifier = "app.zunri.desktop";
  // Test builds only: a PEM certificate trusted for `trusted_host` only (for the web views).
  std::string trusted_ca_file;
  std::string trusted_host;
};

Result<std::unique_ptr<Platform>> make_win32_platform(const Win32PlatformOptions& options);

}  // namespace zunri::platform::win32
