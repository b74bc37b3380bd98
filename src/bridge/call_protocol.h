#pragma once
// The call protocol's rules as a web engine with CORS meets them: the answer to a preflight,
// the CORS header of every answer, and the call whose body went missing on the way (some
// engines drop a cross-origin POST's body after a preflight), which the page's transport
// sends again over the host message channel. Pure functions, the same for every backend.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zunri::bridge {

// Request headers the transport adds besides those a page passes in its call options.
inline constexpr std::string_view kBodyLengthHeader = "zunri-body-length";
inline constexpr std::string_view kSequenceHeader = "zunri-sequence";

// The answer that asks the page's transport to send this one call again over the host
// message channel: the call arrived without the body the page sent.
inline constexpr int kResendByChannelStatus = 409;
// How long an engine may keep a preflight's answer, in seconds.
inline constexpr int kPreflightMaxAgeSeconds = 600;

// Whether pages of `origin` may call: the shell's own origin, or one of `call_origins`
// (compared exactly; origins are serialised without a trailing slash).
bool origin_may_call(std::string_view origin, const std::vector<std::string>& call_origins);

// The answer to an `OPTIONS` preflight: 204 allowing POST with the bridge's headers and the
// ones the preflight asks for (well-formed names only), for the calling origin when it may
// call; without `Access-Control-Allow-Origin` otherwise, so the engine refuses the call.
platform::ProtocolResponse preflight_answer(const platform::ProtocolRequest& request,
                                            const std::vector<std::string>& call_origins);

// Sets `Access-Control-Allow-Origin` on an answer to a call from `origin` when it may call.
void allow_caller(platform::ProtocolResponse& response, std::string_view origin,
                  const std::vector<std::string>& call_origins);

// True when the call's body did not arrive as the page sent it: the length the transport
// announced differs from what came, or a JSON call came with no body at all (the transport
// never sends an empty JSON text).
bool body_went_missing(const platform::ProtocolRequest& request);

// The answer to such a call: nothing ran; the transport sends the call again by channel.
platform::ProtocolResponse resend_by_channel_answer();

}  // namespace zunri::bridge
