#pragma once
// The page bridge: installs the document-start scripts, the call endpoint (custom protocol
// and host message channel) and the local asset endpoint on a platform. Install it before
// any window is created.

#include <string>
#include <vector>

#include "bridge/asset_endpoint.h"
#include "bridge/dispatch.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::bridge {

struct BridgeSettings {
  std::string invoke_key;  // from make_invoke_key; fixed for the process
  DispatchTargets targets;
  AssetLookup assets;  // the built-in page
  std::vector<std::string> facility_scripts;
  // False leaves the call protocol unserved, so every document falls back to the host
  // message channel (tests of the fallback).
  bool serve_ipc_protocol = true;
  // Origins (besides the shell's own) whose pages may call over the custom protocol: their
  // preflights and answers carry `Access-Control-Allow-Origin`. The service's origin.
  std::vector<std::string> call_origins;
};

Status install_bridge(platform::Platform& platform, BridgeSettings settings);

// The custom-protocol answer to one call: 200 with the JSON value, 400 with the error as a
// JSON string, 403 with no body for a dropped call (the transport never answers those).
// Carries `Access-Control-Allow-Origin` for an origin that may call.
platform::ProtocolResponse protocol_answer(const std::optional<app::CommandResult>& result,
                                           std::string_view origin,
                                           const std::vector<std::string>& call_origins);
// The script that delivers an answer to a document on the message channel.
std::string answer_script(uint32_t callback_id, const nlohmann::json& value);

// Both endpoints, as the platform calls them (exposed for tests and fuzzing). The call
// protocol answers preflights (`OPTIONS`) and asks for a call whose body went missing to be
// sent again by channel (call_protocol.h).
void handle_call_request(platform::Platform& platform, const Dispatcher& dispatcher,
                         const std::vector<std::string>& call_origins,
                         const platform::ProtocolRequest& request,
                         const platform::ProtocolResponder& respond);
void handle_host_message(platform::Platform& platform, const Dispatcher& dispatcher,
                         const platform::HostMessage& message);

}  // namespace zunri::bridge
