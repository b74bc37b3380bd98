#pragma once
// One page call as the native side receives it, whatever the transport, and the readers
// that build it from a custom-protocol request or a host message.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "app/command.h"
#include "bridge/call_order.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::bridge {

// The wire names of the custom-protocol transport (request headers, lower case as the
// platform hands them over).
inline constexpr std::string_view kCallbackHeader = "zunri-callback";
inline constexpr std::string_view kErrorHeader = "zunri-error";
inline constexpr std::string_view kKeyHeader = "zunri-invoke-key";

struct InvokeRequest {
  std::string command;
  uint32_t callback = 0;
  uint32_t error = 0;
  // The calling document's origin (custom protocol) or its full URL (message channel).
  std::string caller_url;
  app::InvokeBody body;
  std::map<std::string, std::string> headers;  // the call options' headers
  std::string invoke_key;
  std::string window_label;
  std::string webview_label;
  // Where the call stands among its document's calls; none when the caller did not say.
  std::optional<CallSequence> sequence;
};

// A request that cannot be read gives an error naming what is wrong. When the error id
// could be read, `error_id` holds it, so the message channel can still answer.
struct UnreadableRequest {
  std::string message;
  std::optional<uint32_t> error_id;
};
template <typename T>
using ReadResult = std::variant<T, UnreadableRequest>;

ReadResult<InvokeRequest> read_protocol_request(const platform::ProtocolRequest& request);
ReadResult<InvokeRequest> read_host_message(const platform::HostMessage& message);

}  // namespace zunri::bridge
