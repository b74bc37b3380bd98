#pragma once
// The environment options the host hands the engine: our own COM objects (the engine reads
// them while it creates the environment). They carry the custom schemes the web views serve.

#include <string>
#include <vector>

#include "platform/win32/webview2_com.h"

namespace zunri::platform::win32 {

struct SchemeRegistration {
  std::string scheme;
  // Origins whose pages may request the scheme ("https://host:port", "zunri://localhost").
  std::vector<std::string> allowed_origins;
};

// Options with every registration secure-like (TreatAsSecure) and with an authority
// (`scheme://host/path`, origin `scheme://host`); everything else at the engine's defaults.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::vector<SchemeRegistration>& schemes);

}  // namespace zunri::platform::win32
