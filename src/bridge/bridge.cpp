/*
 * Connects the platform's call paths to one shared dispatcher. Call-protocol requests get
 * HTTP-style responses. Host-channel messages are answered by evaluating a callback script in the
 * sending window. The shell scheme serves built-in assets.
 */
#include "bridge/bridge.h"

#include <memory>

#include "bridge/call_protocol.h"
#include "bridge/caller.h"
#include "bridge/invoke_request.h"
#include "bridge/page_scripts.h"

namespace zunri::bridge {
namespace {

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', true);
}

}  // namespace

platform::ProtocolResponse protocol_answer(const std::optional<app::CommandResult>& result,
                                           std::string_view origin,
                                           const std::vector<std::string>& call_origins) {
  platform::ProtocolResponse response;
  // The answer must be readable by the calling document (a cross-origin request to the
  // call protocol).
  allow_caller(response, origin, call_origins);
  // An empty result gives 403 with no body or Content-Type; a command error gives 400 with its
  // text as a JSON string.
  if (!result) {
    response.status = 403;
    return response;
  }
  response.headers["Content-Type"] = "application/json";
  if (result->ok()) {
    response.status = 200;
    response.body = json_text(result->value());
  } else {
    response.status = 400;
    response.body = json_text(nlohmann::json(result->error()));
  }
  return response;
}

// JSON text is a valid JavaScript literal, so id 7 and value true give
// "window.__ZUNRI_INTERNALS__.runCallback(7, true);".
std::string answer_script(uint32_t callback_id, const nlohmann::json& value) {
  return "window.__ZUNRI_INTERNALS__.runCallback(" + std::to_string(callback_id) + ", " + json_text(value) +
         ");";
}

void handle_call_request(platform::Platform& platform, const Dispatcher& dispatcher,
                         const std::vector<std::string>& call_origins,
                         const platform::ProtocolRequest& request,
                         const platform::ProtocolResponder& respond) {
  // Read first so the answers below can carry the caller headers; a missing header yields an empty
  // origin.
  auto origin = request.headers.find("origin");
  const std::string origin_text = origin == request.headers.end() ? std::string() : origin->second;
  if (request.method == "OPTIONS") {
    respond(preflight_answer(request, call_origins));
    return;
  }
  if (request.method == "POST" && body_went_missing(request)) {
    auto answer = resend_by_channel_answer();
    allow_caller(answer, origin_text, call_origins);
    respond(std::move(answer));
    return;
  }
  auto read = read_protocol_request(request);
  if (auto* unreadable = std::get_if<UnreadableRequest>(&read)) {
    respond(protocol_answer(app::CommandResult(fail(unreadable->message)), origin_text, call_origins));
    return;
  }
  respond(
      protocol_answer(dispatcher.run(platform, std::get<InvokeRequest>(read)), origin_text, call_origins));
}

void handle_host_message(platform::Platform& platform, const Dispatcher& dispatcher,
                         const platform::HostMessage& message) {
  auto read = read_host_message(message);
  if (auto* unreadable = std::get_if<UnreadableRequest>(&read)) {
    // Without an error id the page cannot be told, so the message is dropped.
    if (unreadable->error_id) {
      (void)platform.eval_script(message.window_label,
                                 answer_script(*unreadable->error_id, nlohmann::json(unreadable->message)));
    }
    return;
  }
  const auto& request = std::get<InvokeRequest>(read);
  auto result = dispatcher.run(platform, request);
  // An empty result sends no script, so no callback runs from here.
  if (!result) return;
  const std::string script = result->ok() ? answer_script(request.callback, result->value())
                                          : answer_script(request.error, nlohmann::json(result->error()));
  (void)platform.eval_script(message.window_label, script);
}

Status install_bridge(platform::Platform& platform, BridgeSettings settings) {
  // Shared by both call handlers, and built from the invoke key before that key is moved into the
  // page scripts below.
  auto dispatcher = std::make_shared<const Dispatcher>(settings.invoke_key, std::move(settings.targets));
  platform::Platform* p = &platform;
  // A failing registration returns at once, and the registrations made before it stay in place.
  if (settings.serve_ipc_protocol) {
    auto served = platform.register_protocol(
        std::string(kIpcScheme),
        [p, dispatcher, origins = std::move(settings.call_origins)](const platform::ProtocolRequest& request,
                                                                    platform::ProtocolResponder respond) {
          handle_call_request(*p, *dispatcher, origins, request, respond);
        });
    if (!served) return served;
  }
  auto assets = std::move(settings.assets);
  auto shell = platform.register_protocol(
      std::string(kShellScheme),
      [assets](const platform::ProtocolRequest& request, platform::ProtocolResponder respond) {
        respond(serve_asset(request.url, assets));
      });
  if (!shell) return shell;
  auto channel = platform.register_host_message_handler(
      std::string(kMessageChannel), [p, dispatcher](const platform::HostMessage& message) {
        handle_host_message(*p, *dispatcher, message);
      });
  if (!channel) return channel;

  PageScriptSettings scripts{std::move(settings.invoke_key), std::string(kIpcUrl),
                             std::string(kMessageChannel), std::move(settings.facility_scripts)};
  // Each window gets a script built for its own label.
  platform.add_document_start_script_for_window(
      [scripts = std::move(scripts)](const std::string& label) { return document_script(scripts, label); });
  return {};
}

}  // namespace zunri::bridge
