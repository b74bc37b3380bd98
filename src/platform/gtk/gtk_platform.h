#pragma once
// The Linux backend of the platform layer (GTK 3 + WebKitGTK 4.1).
//
// What callers of this backend should know:
// - Build it on the thread that will run the event loop: that thread becomes the UI thread.
// - Every web view shares one web context (one data folder, one network process) and every
//   view after the first is related to a living view, so that all pages share one web
//   process. The price: a crash or a long-running script in one page stalls the others.
// - Pages reach a host message channel registered as `name` with
//   `window.webkit.messageHandlers.<name>.postMessage(text)`; non-string values arrive as JSON.
// - Custom protocols answer `fetch` from https pages: they are registered as secure and
//   CORS-enabled. An answer must carry `Access-Control-Allow-Origin` (and
//   `Access-Control-Expose-Headers` for custom headers) or the page cannot read it. No CORS
//   preflight reaches the handler, and the handler runs before CORS rejects an answer, so a
//   handler authorizes before it acts.
// - Navigation hooks see top-level navigations; `target=_blank` links and `window.open` both
//   reach the new-window hook, and no window is ever created for them.
// - Known limit: WebKitGTK's policy signal does not say which frame navigates, so iframe
//   navigations reach the navigation hook too (a frame the hook refuses stays empty).

#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::platform::gtk {

struct GtkPlatformOptions {
  // Names the per-user local data folder that holds the web views' data.
  std::string identifier = "app.zunri.desktop";
  // Test builds only: a PEM certificate (a CA, or a self-signed server certificate) trusted
  // for `trusted_host` only. Empty: only the system's trust store counts.
  std::string trusted_ca_file;
  std::string trusted_host;
};

// Connects to the display and prepares the toolkit. Fails when there is no display.
Result<std::unique_ptr<Platform>> make_gtk_platform(const GtkPlatformOptions& options);

}  // namespace zunri::platform::gtk
