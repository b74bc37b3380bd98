#include "bridge/invoke_request.h"

#include <cctype>
#include <charconv>

#include "bridge/call_protocol.h"
#include "bridge/json_body.h"
#include "support/percent_encoding.h"

namespace zunri::bridge {
namespace {

using nlohmann::json;

std::optional<uint32_t> parse_id(std::string_view text) {
  uint32_t value = 0;
  if (text.empty() || text.size() > 10) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The path of an absolute URL, without query and fragment ("scheme://host/path?q" -> "/path").
std::string_view url_path(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const size_t path_start = url.find('/', scheme_end + 3);
  if (path_start == std::string_view::npos) return {};
  std::string_view path = url.substr(path_start);
  return path.substr(0, path.find_first_of("?#"));
}

std::string media_type(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  std::string lower(type);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

const std::string* header(const std::map<std::string, std::string>& headers, std::string_view name) {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? nullptr : &it->second;
}

}  // namespace

ReadResult<InvokeRequest> read_protocol_request(const platform::ProtocolRequest& request) {
  InvokeRequest call;
  call.window_label = request.window_label;
  call.webview_label = request.webview_label;
  std::optional<uint32_t> error_id;
  if (const auto* e = header(request.headers, kErrorHeader)) error_id = parse_id(*e);
  auto unreadable = [&](std::string message) -> ReadResult<InvokeRequest> {
    return UnreadableRequest{std::move(message), error_id};
  };

  if (request.method != "POST") return unreadable("IPC requests must use POST, not `" + request.method + "`");
  std::string_view path = url_path(request.url);
  if (!path.empty()) path.remove_prefix(1);
  call.command = support::percent_decode(path);
  if (call.command.empty()) return unreadable("the IPC request names no command");

  const auto* callback = header(request.headers, kCallbackHeader);
  if (!callback) return unreadable("the IPC request has no `Zunri-Callback` header");
  if (auto id = parse_id(*callback)) {
    call.callback = *id;
  } else {
    return unreadable("the IPC request's `Zunri-Callback` header is not an unsigned 32-bit number");
  }
  const auto* error = header(request.headers, kErrorHeader);
  if (!error) return unreadable("the IPC request has no `Zunri-Error` header");
  if (!error_id) return unreadable("the IPC request's `Zunri-Error` header is not an unsigned 32-bit number");
  call.error = *error_id;

  const auto* key = header(request.headers, kKeyHeader);
  if (!key) return unreadable("the IPC request has no `Zunri-Invoke-Key` header");
  call.invoke_key = *key;

  const auto* origin = header(request.headers, "origin");
  if (!origin || origin->empty()) return unreadable("the IPC request has no `Origin` header");
  call.caller_url = *origin;

  const auto* content_type = header(request.headers, "content-type");
  const std::string type = content_type ? media_type(*content_type) : std::string();
  if (type == "application/json") {
    auto body = read_json_body(request.body);
    if (!body) return unreadable(body.error());
    call.body = std::move(*body);
  } else if (type == "application/octet-stream") {
    call.body.is_bytes = true;
    call.body.json = nullptr;
    call.body.bytes = request.body;
  } else {
    return unreadable("unsupported IPC content type `" + (content_type ? *content_type : std::string()) +
                      "`: expected application/json or application/octet-stream");
  }

  if (const auto* sequence = header(request.headers, kSequenceHeader)) {
    call.sequence = parse_call_sequence(*sequence);
    if (!call.sequence)
      return unreadable("the IPC request's `Zunri-Sequence` header is not <document>-<number>");
  }

  for (const auto& [name, value] : request.headers) {
    if (name == kCallbackHeader || name == kErrorHeader || name == kKeyHeader || name == kBodyLengthHeader ||
        name == kSequenceHeader || name == "origin" || name == "content-type") {
      continue;
    }
    call.headers.emplace(name, value);
  }
  return call;
}

ReadResult<InvokeRequest> read_host_message(const platform::HostMessage& message) {
  InvokeRequest call;
  call.window_label = message.window_label;
  call.webview_label = message.webview_label;
  call.caller_url = message.source_url;

  auto envelope = read_json_body(message.text);
  if (!envelope) return UnreadableRequest{"invalid IPC message: " + envelope.error(), std::nullopt};
  const json& root = envelope->json;
  if (!root.is_object()) return UnreadableRequest{"invalid IPC message: not a JSON object", std::nullopt};

  std::optional<uint32_t> error_id;
  if (auto it = root.find("error");
      it != root.end() && it->is_number_unsigned() && it->get<uint64_t>() <= UINT32_MAX) {
    error_id = static_cast<uint32_t>(it->get<uint64_t>());
  }
  auto unreadable = [&](std::string text) -> ReadResult<InvokeRequest> {
    return UnreadableRequest{"invalid IPC message: " + std::move(text), error_id};
  };
  auto id = [&](const char* name) -> std::optional<uint32_t> {
    auto it = root.find(name);
    if (it == root.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX)
      return std::nullopt;
    return static_cast<uint32_t>(it->get<uint64_t>());
  };

  auto cmd = root.find("cmd");
  if (cmd == root.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return unreadable("no command name");
  }
  call.command = cmd->get<std::string>();
  auto callback = id("callback");
  if (!callback) return unreadable("no callback id");
  call.callback = *callback;
  if (!error_id) return unreadable("no error id");
  call.error = *error_id;
  auto key = root.find("key");
  if (key == root.end() || !key->is_string()) return unreadable("no invoke key");
  call.invoke_key = key->get<std::string>();
  if (call.caller_url.empty()) return unreadable("no caller URL");
  if (auto sequence = root.find("sequence"); sequence != root.end()) {
    if (sequence->is_string()) call.sequence = parse_call_sequence(sequence->get_ref<const std::string&>());
    if (!call.sequence) return unreadable("the sequence is not \"<document>-<number>\"");
  }

  auto payload = root.find("payload");
  if (payload == root.end()) return unreadable("no payload");
  auto binary = root.find("binary");
  if (binary != root.end() && binary->is_boolean() && binary->get<bool>()) {
    if (!payload->is_array()) return unreadable("a bytes payload must be an array of byte values");
    call.body.is_bytes = true;
    call.body.json = nullptr;
    for (const auto& b : *payload) {
      if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) {
        return unreadable("a bytes payload must be an array of byte values");
      }
      call.body.bytes += static_cast<char>(b.get<uint64_t>());
    }
  } else {
    call.body = sub_body(*envelope, "/payload");
  }
  if (auto headers = root.find("headers"); headers != root.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      if (value.is_string()) call.headers.emplace(name, value.get<std::string>());
    }
  }
  return call;
}

}  // namespace zunri::bridge
