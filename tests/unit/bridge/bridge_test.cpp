/*
 * Tests install_bridge against a fake platform. It registers the optional zunri-ipc call protocol,
 * the zunri page protocol, a zunri_ipc message channel and a document-start script for each
 * window. Calls arrive by protocol POST or by channel message and must carry the invoke key. They
 * are checked by targets.permitted and then run by targets.commands. Protocol calls get HTTP-style
 * responses, while channel calls are answered by scripts evaluated in the calling window.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::bridge {
namespace {

using nlohmann::json;

constexpr const char* kKey = "ABCDEFGHIJ0123456789";

// Fixture whose permitted callback admits three commands. Its command handler records each name
// and body, fails buddy_show and returns null for the others.
struct Installed {
  testing::FakePlatform platform;
  std::vector<std::string> ran;

  explicit Installed(bool serve_ipc = true) {
    BridgeSettings settings;
    settings.invoke_key = kKey;
    settings.targets.permitted = [](std::string_view command, const app::Caller&) {
      return command == "open_main" || command == "buddy_show" || command == "buddy_hitbox";
    };
    settings.targets.commands = [this](std::string_view name, const app::CommandContext&,
                                       const app::InvokeBody& body) -> std::optional<app::CommandResult> {
      ran.push_back(std::string(name) + " " + body.json.dump());
      if (name == "buddy_show")
        return app::CommandResult(fail("invalid args `visible` for command `buddy_show`: x"));
      return app::CommandResult(json(nullptr));
    };
    settings.assets = [](std::string_view name) -> std::optional<std::string_view> {
      if (name == "index.html") return "<!DOCTYPE html>";
      return std::nullopt;
    };
    settings.facility_scripts = {"/*facility script*/"};
    settings.serve_ipc_protocol = serve_ipc;
    settings.call_origins = {"https://localhost:8443"};
    // Creates the main window in the fake platform, so channel answers have a window to be
    // evaluated in.
    platform.windows["main"];
    EXPECT_TRUE(install_bridge(platform, std::move(settings)).ok());
  }

  // Posts a call the way the page's transport does, with callback and error ids, key, an allowed
  // origin and a JSON body. Extra headers add to these or override them.
  platform::ProtocolResponse post(std::string command, std::string key, std::string body = "{}",
                                  std::map<std::string, std::string> extra = {}) {
    platform::ProtocolRequest request;
    request.window_label = request.webview_label = "main";
    request.method = "POST";
    request.url = "zunri-ipc://localhost/" + command;
    request.headers = {{"zunri-callback", "1"},
                       {"zunri-error", "2"},
                       {"zunri-invoke-key", key},
                       {"origin", "https://localhost:8443"},
                       {"content-type", "application/json"}};
    request.body = std::move(body);
    for (auto& [name, value] : extra) request.headers[name] = value;
    return serve(request);
  }

  // Calls the registered handler directly and requires exactly one synchronous response.
  platform::ProtocolResponse serve(const platform::ProtocolRequest& request) {
    platform::ProtocolResponse answer;
    int answers = 0;
    platform.protocols.at("zunri-ipc")(request, [&](platform::ProtocolResponse r) {
      answer = std::move(r);
      ++answers;
    });
    EXPECT_EQ(answers, 1);
    return answer;
  }

  // Sends a channel message from the main window at the web app URL.
  void message(std::string text) {
    platform.message_handlers.at("zunri_ipc")(
        {"main", "main", "https://localhost:8443/web/", std::move(text)});
  }
};

TEST(Bridge, RegistersBothProtocolsTheChannelAndPerWindowScripts) {
  Installed b;
  EXPECT_EQ(b.platform.protocols.count("zunri-ipc"), 1U);
  EXPECT_EQ(b.platform.protocols.count("zunri"), 1U);
  EXPECT_EQ(b.platform.message_handlers.count("zunri_ipc"), 1U);
  auto scripts = b.platform.document_scripts_for("buddy");
  ASSERT_EQ(scripts.size(), 1U);
  const std::string& s = scripts[0];
  // The script embeds the window's own labels as JSON and the invoke key, and no @ZUNRI_
  // placeholder may remain.
  EXPECT_NE(s.find(R"({"webviewLabel":"buddy","windowLabel":"buddy"})"), std::string::npos);
  EXPECT_NE(s.find(std::string("const key = \"") + kKey + "\";"), std::string::npos);
  EXPECT_EQ(s.find("@ZUNRI_"), std::string::npos);
  // Document-start scripts run in this order: flag, metadata, core, transport, facility scripts, global API.
  const size_t flag = s.find("__ZUNRI_DESKTOP__");
  const size_t metadata = s.find("webviewLabel");
  const size_t core = s.find("const callbacks = new Map()");
  const size_t transport = s.find("const key =");
  const size_t link = s.find("Link clicks");
  const size_t facility = s.find("/*facility script*/");
  const size_t api = s.find("define('__ZUNRI__'");
  EXPECT_LT(flag, metadata);
  EXPECT_LT(metadata, core);
  EXPECT_LT(core, transport);
  EXPECT_LT(transport, link);
  EXPECT_LT(link, facility);
  EXPECT_LT(facility, api);
}

TEST(Bridge, WithoutTheCallProtocolOnlyTheChannelServesCalls) {
  Installed b(false);
  EXPECT_EQ(b.platform.protocols.count("zunri-ipc"), 0U);
  EXPECT_EQ(b.platform.protocols.count("zunri"), 1U);
}

// Success gives 200 with the JSON result. A refused or failed command gives 400 with the message
// as a JSON string. A wrong key gives 403 with an empty body, and an unparsable body gives 400.
TEST(Bridge, ProtocolAnswers) {
  Installed b;
  auto ok = b.post("open_main", kKey);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "null");
  EXPECT_EQ(ok.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(ok.headers.at("Access-Control-Allow-Origin"), "https://localhost:8443");

  auto refused = b.post("plugin:dialog|message", kKey);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "\"Command plugin:dialog|message not allowed by ACL\"");

  auto failed = b.post("buddy_show", kKey);
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, "\"invalid args `visible` for command `buddy_show`: x\"");

  auto dropped = b.post("open_main", "wrong");
  EXPECT_EQ(dropped.status, 403);
  EXPECT_TRUE(dropped.body.empty());

  auto unreadable = b.post("open_main", kKey, "{");
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_EQ(unreadable.body.rfind("\"invalid JSON body: ", 0), 0U);

  // Only permitted calls with the right key and a readable body reach the handler.
  EXPECT_EQ(b.ran, (std::vector<std::string>{"open_main {}", "buddy_show {}"}));
}

// OPTIONS runs nothing. An origin in call_origins is echoed back and the requested headers are
// allowed. Any other origin gets no allow-origin header.
TEST(Bridge, PreflightsAreAnsweredAndRunNothing) {
  Installed b;
  platform::ProtocolRequest request;
  request.window_label = request.webview_label = "main";
  request.method = "OPTIONS";
  request.url = "zunri-ipc://localhost/open_main";
  request.headers = {{"origin", "https://localhost:8443"},
                     {"access-control-request-method", "POST"},
                     {"access-control-request-headers", "content-type,zunri-callback,x-page"}};
  auto answer = b.serve(request);
  EXPECT_EQ(answer.status, 204);
  EXPECT_EQ(answer.headers.at("Access-Control-Allow-Origin"), "https://localhost:8443");
  EXPECT_NE(answer.headers.at("Access-Control-Allow-Headers").find("x-page"), std::string::npos);
  request.headers["origin"] = "https://evil.example";
  EXPECT_EQ(b.serve(request).headers.count("Access-Control-Allow-Origin"), 0U);
  EXPECT_TRUE(b.ran.empty());
}

TEST(Bridge, ACallFromAnOriginThatMayNotCallIsUnreadableToIt) {
  Installed b;
  auto answer = b.post("open_main", kKey, "{}", {{"origin", "https://evil.example"}});
  EXPECT_EQ(answer.headers.count("Access-Control-Allow-Origin"), 0U);
}

// If the body received is empty, or shorter than zunri-body-length, the call gets 409 and does not
// run. The channel retry then runs it once, and a body whose length matches is accepted.
TEST(Bridge, ACallWhoseBodyWentMissingIsSentAgainByChannel) {
  Installed b;
  const std::string key = kKey;
  for (const auto& [body, length] :
       std::vector<std::pair<std::string, std::string>>{{"", "17"}, {"{", "17"}}) {
    SCOPED_TRACE(body);
    auto answer = b.post("buddy_show", kKey, body, {{"zunri-body-length", length}});
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.headers.at("Access-Control-Allow-Origin"), "https://localhost:8443");
  }
  EXPECT_EQ(b.post("buddy_show", kKey, "").status, 409) << "an empty JSON body is never the page's call";
  EXPECT_TRUE(b.ran.empty()) << "nothing ran, and nothing answered as if the page had sent no arguments";
  // The page's transport sends the call again by channel, where it runs once.
  b.message(R"({"cmd":"open_main","callback":7,"error":8,"binary":false,"key":")" + key +
            R"(","sequence":"5-1","payload":{"visible":true}})");
  EXPECT_EQ(b.ran, (std::vector<std::string>{"open_main {\"visible\":true}"}));
  EXPECT_EQ(b.post("open_main", kKey, "{}", {{"zunri-body-length", "2"}}).status, 200);
}

// Each call carries a sequence "1000-n". A call older than one already run is answered as a
// success but not run, so only n=4 runs. A sequence without the "-n" part is rejected with 400.
TEST(Bridge, OfCallsThatReplaceAWholeStateTheLastSentIsInForceWhateverTheRoad) {
  Installed b;
  const std::string key = kKey;
  // Sent 1..4; arrive 4 (protocol), 2 (channel), 3 (protocol), 1 (channel).
  auto protocol = [&](int number) {
    return b.post("buddy_hitbox", kKey, "{\"n\":" + std::to_string(number) + "}",
                  {{"zunri-sequence", "1000-" + std::to_string(number)}});
  };
  auto channel = [&](int number) {
    b.message(R"({"cmd":"buddy_hitbox","callback":7,"error":8,"binary":false,"key":")" + key +
              R"(","sequence":"1000-)" + std::to_string(number) + R"(","payload":{"n":)" +
              std::to_string(number) + "}}");
  };
  EXPECT_EQ(protocol(4).body, "null");
  channel(2);
  EXPECT_EQ(protocol(3).body, "null");
  channel(1);
  EXPECT_EQ(b.ran, (std::vector<std::string>{"buddy_hitbox {\"n\":4}"}));
  // Only the two channel calls leave scripts. The stale protocol call answered "null" directly.
  const auto& scripts = b.platform.windows["main"].evaluated_scripts;
  EXPECT_EQ(scripts, (std::vector<std::string>(2, "window.__ZUNRI_INTERNALS__.runCallback(7, null);")))
      << "a stale call is answered, as it succeeded in its time";
  EXPECT_EQ(b.post("buddy_hitbox", kKey, "{}", {{"zunri-sequence", "1000"}}).status, 400);
}

// Four messages produce three answers. A success and a refusal use the callback and error ids, and
// the message without a payload gets an error answer. The well-formed message with the wrong key
// gets no answer at all.
TEST(Bridge, ChannelAnswersAreEvaluatedInTheCallingWindow) {
  Installed b;
  const std::string key = kKey;
  b.message(R"({"cmd":"open_main","callback":7,"error":8,"binary":false,"key":")" + key +
            R"(","payload":{"a":"\u2028"}})");
  b.message(R"({"cmd":"nope","callback":7,"error":8,"binary":false,"key":")" + key + R"(","payload":{}})");
  b.message(R"({"cmd":"open_main","callback":7,"error":8,"binary":false,"key":"wrong","payload":{}})");
  b.message(R"({"cmd":"open_main","callback":7,"error":8,"key":"x"})");
  const auto& scripts = b.platform.windows["main"].evaluated_scripts;
  ASSERT_EQ(scripts.size(), 3U);
  EXPECT_EQ(scripts[0], "window.__ZUNRI_INTERNALS__.runCallback(7, null);");
  EXPECT_EQ(scripts[1], "window.__ZUNRI_INTERNALS__.runCallback(8, \"Command nope not allowed by ACL\");");
  EXPECT_EQ(scripts[2], "window.__ZUNRI_INTERNALS__.runCallback(8, \"invalid IPC message: no payload\");");
  // U+2028 reaches the command as raw UTF-8 bytes, even though answer scripts escape it.
  EXPECT_EQ(b.ran, (std::vector<std::string>{"open_main {\"a\":\"\xe2\x80\xa8\"}"}));
}

TEST(Bridge, AnswerScriptsAreAsciiOnly) {
  EXPECT_EQ(answer_script(3, json("a\u2028b")), "window.__ZUNRI_INTERNALS__.runCallback(3, \"a\\u2028b\");");
}

// A GET on the page protocol is answered from the assets, with no window labels or key needed.
TEST(Bridge, ShellOriginServesTheBuiltInPage) {
  Installed b;
  platform::ProtocolRequest request;
  request.method = "GET";
  request.url = "zunri://localhost/index";
  platform::ProtocolResponse answer;
  b.platform.protocols.at("zunri")(request, [&](platform::ProtocolResponse r) { answer = std::move(r); });
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "<!DOCTYPE html>");
}

}  // namespace
}  // namespace zunri::bridge
