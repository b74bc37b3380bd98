// The native side of the page bridge for the Chromium run of the shared page cases: the real
// bridge (invoke key, request readers, check and dispatch, answers) over the fake platform,
// with the web view's part played by the runner (run_page_cases.mjs), which drives Chromium
// and hands over what the page sends, as the Windows host does with WebView2's requests and
// web messages.
//
// One JSON object per line in, one per line out:
//   {"op":"start","origin":O,"ipc":U}  -> {"key":K}        the service origin; where calls go
//   {"op":"script","window":L}         -> {"script":S}     the document-start script for window L
//   {"op":"call","window":L,"method":M,"url":U,"headers":{..},"body":[bytes]}
//                                      -> {"status":N,"headers":{..},"body":[bytes]}
//   {"op":"message","window":L,"source":U,"text":T} -> {"scripts":[..]}  what the host evaluates
//   {"op":"state"}                     -> {"calls":[..],"hitbox":[[x,y,w,h]..],"main_shown":N}
//   {"op":"clear"}                     -> {}               forgets the calls kept so far

#include <iostream>
#include <string>

#include "bridge/bridge.h"
#include "bridge/caller.h"
#include "bridge/invoke_key.h"
#include "bridge/page_scripts.h"
#include "fake/fake_platform.h"
#include "page_cases/case_targets.h"

namespace {

using nlohmann::json;
using namespace zunri;

json bytes_of(const std::string& text) {
  json out = json::array();
  for (unsigned char c : text) out.push_back(c);
  return out;
}

std::string text_of(const json& bytes) {
  std::string out;
  for (const auto& b : bytes) out.push_back(static_cast<char>(b.get<int>()));
  return out;
}

struct Host {
  testing::FakePlatform platform;
  page_cases::CaseHost cases;
  std::string key;
  std::string ipc_url;

  Status start(const std::string& origin, std::string ipc) {
    ipc_url = std::move(ipc);
    for (const char* label : {"main", "buddy", "payload"}) {
      platform::WindowOptions options;
      options.label = label;
      if (auto made = platform.create_window(options); !made) return made;
    }
    if (auto resolved = page_cases::resolve_permissions(cases, origin); !resolved) return resolved;
    auto made_key = bridge::make_invoke_key(platform);
    if (!made_key) return fail(made_key.error());
    key = *made_key;
    bridge::BridgeSettings settings;
    settings.invoke_key = key;
    settings.targets = page_cases::case_targets(cases);
    settings.call_origins = {origin};
    return bridge::install_bridge(platform, std::move(settings));
  }

  json script(const std::string& label) const {
    // The product's script, with calls sent to the runner's endpoint instead of the shell's
    // custom protocol (which Chromium cannot be taught).
    const bridge::PageScriptSettings settings{key, ipc_url, std::string(bridge::kMessageChannel), {}};
    return {{"script", bridge::document_script(settings, label)}};
  }

  json call(const json& in) {
    platform::ProtocolRequest request;
    request.window_label = request.webview_label = in.at("window").get<std::string>();
    request.method = in.at("method").get<std::string>();
    request.url = in.at("url").get<std::string>();
    for (const auto& [name, value] : in.at("headers").items())
      request.headers[name] = value.get<std::string>();
    request.body = text_of(in.at("body"));
    json out;
    platform.protocols.at(
        std::string(bridge::kIpcScheme))(request, [&out](platform::ProtocolResponse response) {
      out = {{"status", response.status}, {"headers", response.headers}, {"body", bytes_of(response.body)}};
    });
    return out;
  }

  json message(const json& in) {
    platform::HostMessage message;
    message.window_label = message.webview_label = in.at("window").get<std::string>();
    message.source_url = in.at("source").get<std::string>();
    message.text = in.at("text").get<std::string>();
    auto& evaluated = platform.windows.at(message.window_label).evaluated_scripts;
    evaluated.clear();
    platform.message_handlers.at(std::string(bridge::kMessageChannel))(message);
    return {{"scripts", evaluated}};
  }

  json state() const {
    json calls = json::array();
    for (const auto& c : cases.calls) {
      calls.push_back(
          {{"command", c.command}, {"window", c.window}, {"caller", c.caller}, {"local", c.local}});
    }
    json hitbox = json::array();
    for (const auto& r : cases.hitbox->snapshot()) hitbox.push_back({r.x, r.y, r.w, r.h});
    return {{"calls", calls}, {"hitbox", hitbox}, {"main_shown", cases.main_shown}};
  }
};

}  // namespace

int main() {
  Host host;
  std::string line;
  while (std::getline(std::cin, line)) {
    json in = json::parse(line, nullptr, false);
    json out;
    const std::string op = in.is_object() ? in.value("op", "") : "";
    if (op == "start") {
      auto started = host.start(in.at("origin").get<std::string>(), in.at("ipc").get<std::string>());
      if (!started) {
        std::cerr << "bridge host: " << started.error() << "\n";
        return 1;
      }
      out = {{"key", host.key}};
    } else if (op == "script") {
      out = host.script(in.at("window").get<std::string>());
    } else if (op == "call") {
      out = host.call(in);
    } else if (op == "message") {
      out = host.message(in);
    } else if (op == "state") {
      out = host.state();
    } else if (op == "clear") {
      host.cases.calls.clear();
      out = json::object();
    } else {
      std::cerr << "bridge host: unknown request: " << line << "\n";
      return 1;
    }
    std::cout << out.dump(-1, ' ', true) << std::endl;
  }
  return 0;
}
