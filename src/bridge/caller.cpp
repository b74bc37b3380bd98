#include "bridge/caller.h"

#include "support/url.h"

namespace zunri::bridge {

Caller classify_caller(std::string_view caller_url) {
  Caller caller{false, std::string(caller_url)};
  auto url = support::parse(caller_url);
  if (!url) return caller;
  const std::string host = url->hostname();
  if (url->scheme == kShellScheme && host == "localhost" && !url->port) {
    caller.local = true;
  } else if ((url->scheme == "http" || url->scheme == "https") &&
             (host == std::string(kShellScheme) + ".localhost" || host == std::string(kIpcScheme) + ".localhost")) {
    caller.local = true;
  }
  return caller;
}

}  // namespace zunri::bridge
