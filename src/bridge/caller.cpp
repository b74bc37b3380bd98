#include "bridge/caller.h"

#include "support/url.h"

namespace zunri::bridge {

app::CallerKind caller_kind(std::string_view caller_url) {
  auto url = support::parse(caller_url);
  if (!url) return app::CallerKind::remote;
  const std::string host = url->hostname();
  if (url->scheme == kShellScheme && host == "localhost" && !url->port) return app::CallerKind::local;
  if ((url->scheme == "http" || url->scheme == "https") &&
      (host == std::string(kShellScheme) + ".localhost" || host == std::string(kIpcScheme) + ".localhost")) {
    return app::CallerKind::local;
  }
  return app::CallerKind::remote;
}

}  // namespace zunri::bridge
