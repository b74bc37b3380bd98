#pragma once
// The Windows backend of the platform layer (Win32 + WebView2).
//
// What callers of this backend should know:
// - Build it on the thread that will run the event loop: that thread becomes the UI thread.
//   Making it sets the process per-monitor DPI aware (the manifest carries no DPI entry), so
//   make it before any window of the process exists.
// - Each window hosts a WebView2 web view; WebView2Loader.dll is loaded from the program's
//   folder when the first window is made. When the runtime (or the loader) is missing, or the
//   web view cannot be made, the user is told so in a message box and the run ends with
//   exit status 1.
// - Windows are real top-level windows with the requested styles; the buddy-style options
//   give a layered, topmost tool window that never activates, and mouse pass-through adds
//   WS_EX_TRANSPARENT.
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
  // The service's https origin: its pages may request the custom schemes the web views serve
  // (beside the schemes' own origins).
  std::string service_origin;
  // False: windows get no web view (tests of the windows alone, where no runtime exists).
  bool web_views = true;
};

Result<std::unique_ptr<Platform>> make_win32_platform(const Win32PlatformOptions& options);

}  // namespace zunri::platform::win32
