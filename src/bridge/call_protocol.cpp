#include "bridge/call_protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "bridge/caller.h"
#include "bridge/invoke_request.h"

namespace zunri::bridge {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An HTTP token (RFC 9110): what a header name may be.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const std::string* header(const platform::ProtocolRequest& request, std::string_view name) {
  auto it = request.headers.find(std::string(name));
  return it == request.headers.end() ? nullptr : &it->second;
}

std::string media_type(std::string_view content_type) {
  return lower(trim(content_type.substr(0, content_type.find(';'))));
}

}  // namespace

bool origin_may_call(std::string_view origin, const std::vector<std::string>& call_origins) {
  if (origin.empty()) return false;
  if (origin == kShellOrigin) return true;
  return std::find(call_origins.begin(), call_origins.end(), origin) != call_origins.end();
}

platform::ProtocolResponse preflight_answer(const platform::ProtocolRequest& request,
                                            const std::vector<std::string>& call_origins) {
  platform::ProtocolResponse answer;
  answer.status = 204;
  const std::string* origin = header(request, "origin");
  allow_caller(answer, origin ? std::string_view(*origin) : std::string_view(), call_origins);
  answer.headers["Access-Control-Allow-Methods"] = "POST";
  // The bridge's own headers first, then what the page's call options add (the engine names
  // them in the preflight).
  std::vector<std::string> names{
      "content-type",          std::string(kCallbackHeader),   std::string(kErrorHeader),
      std::string(kKeyHeader), std::string(kBodyLengthHeader), std::string(kSequenceHeader)};
  if (const std::string* asked = header(request, "access-control-request-headers")) {
    std::string_view rest = *asked;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string name = lower(trim(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (is_token(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  std::string allowed;
  for (const auto& name : names) allowed += (allowed.empty() ? "" : ", ") + name;
  answer.headers["Access-Control-Allow-Headers"] = allowed;
  answer.headers["Access-Control-Max-Age"] = std::to_string(kPreflightMaxAgeSeconds);
  return answer;
}

void allow_caller(platform::ProtocolResponse& response, std::string_view origin,
                  const std::vector<std::string>& call_origins) {
  if (origin_may_call(origin, call_origins)) {
    response.headers["Access-Control-Allow-Origin"] = std::string(origin);
    // The answer differs by caller: a cache must not hand one origin's answer to another.
    response.headers["Vary"] = "Origin";
  }
}

bool body_went_missing(const platform::ProtocolRequest& request) {
  if (const std::string* announced = header(request, kBodyLengthHeader)) {
    const std::string_view text = trim(*announced);
    size_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec == std::errc() && end == text.data() + text.size()) return request.body.size() != length;
  }
  const std::string* type = header(request, "content-type");
  return request.body.empty() && type && media_type(*type) == "application/json";
}

platform::ProtocolResponse resend_by_channel_answer() {
  platform::ProtocolResponse answer;
  answer.status = kResendByChannelStatus;
  answer.headers["Content-Type"] = "application/json";
  answer.body = "\"the call arrived without its body; send it again over the host message channel\"";
  return answer;
}

}  // namespace zunri::bridge
