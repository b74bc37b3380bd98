#include "bridge/call_protocol.h"

#include <gtest/gtest.h>

namespace zunri::bridge {
namespace {

const std::vector<std::string> kCallOrigins{"https://service.example"};

platform::ProtocolRequest preflight(std::string origin, std::string asked) {
  platform::ProtocolRequest request;
  request.method = "OPTIONS";
  request.url = "zunri-ipc://localhost/buddy_hitbox";
  if (!origin.empty()) request.headers["origin"] = std::move(origin);
  request.headers["access-control-request-method"] = "POST";
  if (!asked.empty()) request.headers["access-control-request-headers"] = std::move(asked);
  return request;
}

TEST(CallProtocol, PreflightAnswers) {
  const std::string ours =
      "content-type, zunri-callback, zunri-error, zunri-invoke-key, zunri-body-length, zunri-sequence";
  struct Case {
    std::string origin;
    std::string asked;
    std::optional<std::string> allow_origin;
    std::string allow_headers;
  } cases[] = {
      {"https://service.example", "content-type,zunri-callback,zunri-error,zunri-invoke-key",
       "https://service.example", ours},
      // Headers a page adds in its call options are allowed too; names are compared case-blind.
      {"https://service.example", "Content-Type, X-Trace-Id ,zunri-sequence", "https://service.example",
       ours + ", x-trace-id"},
      // A name that is not a header name (it would break the header line) is left out.
      {"https://service.example", "x-a, bad name, x(b), ,x-c", "https://service.example",
       ours + ", x-a, x-c"},
      {"zunri://localhost", "", "zunri://localhost", ours},
      // An origin that may not call gets no Access-Control-Allow-Origin: the engine refuses the call.
      {"https://evil.example", "content-type", std::nullopt, ours},
      {"https://service.example:444", "", std::nullopt, ours},
      {"https://service.example/", "", std::nullopt, ours},
      {"null", "", std::nullopt, ours},
      {"", "", std::nullopt, ours},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin + " / " + c.asked);
    const auto answer = preflight_answer(preflight(c.origin, c.asked), kCallOrigins);
    EXPECT_EQ(answer.status, 204);
    EXPECT_TRUE(answer.body.empty());
    auto allow = answer.headers.find("Access-Control-Allow-Origin");
    if (c.allow_origin) {
      ASSERT_NE(allow, answer.headers.end());
      EXPECT_EQ(allow->second, *c.allow_origin);
      EXPECT_EQ(answer.headers.at("Vary"), "Origin");
    } else {
      EXPECT_EQ(allow, answer.headers.end());
    }
    EXPECT_EQ(answer.headers.at("Access-Control-Allow-Methods"), "POST");
    EXPECT_EQ(answer.headers.at("Access-Control-Allow-Headers"), c.allow_headers);
    EXPECT_EQ(answer.headers.at("Access-Control-Max-Age"), "600");
  }
}

TEST(CallProtocol, ABodyThatDidNotArriveAsSentIsMissing) {
  struct Case {
    const char* content_type;
    std::optional<std::string> announced;
    std::string body;
    bool missing;
  } cases[] = {
      {"application/json", "2", "{}", false},
      {"application/json", "2", "", true},
      {"application/json", " 2 ", "", true},
      {"application/json", "5", "{}", true},  // cut short
      {"application/json", "0", "", false},  // announced empty (no such call from the transport, but as said)
      {"application/octet-stream", "0", "", false},
      {"application/octet-stream", "3", "", true},
      {"application/octet-stream", "3", "abc", false},
      // Without an announced length: an empty JSON text is never a call the transport made.
      {"application/json", std::nullopt, "", true},
      {"application/json; charset=utf-8", std::nullopt, "", true},
      {"Application/JSON", std::nullopt, "", true},
      {"application/json", std::nullopt, "{}", false},
      {"application/octet-stream", std::nullopt, "", false},
      {"text/plain", std::nullopt, "", false},
      // A length that is not a number says nothing: the body is judged by its type alone.
      {"application/json", "two", "{}", false},
      {"application/json", "-1", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content_type) + " / " + c.announced.value_or("(none)") + " / " + c.body);
    platform::ProtocolRequest request;
    request.method = "POST";
    request.headers["content-type"] = c.content_type;
    if (c.announced) request.headers["zunri-body-length"] = *c.announced;
    request.body = c.body;
    EXPECT_EQ(body_went_missing(request), c.missing);
  }
}

TEST(CallProtocol, TheResendAnswerIsItsOwnStatus) {
  const auto answer = resend_by_channel_answer();
  EXPECT_EQ(answer.status, kResendByChannelStatus);
  EXPECT_NE(answer.status, 200);
  EXPECT_NE(answer.status, 400);
  EXPECT_NE(answer.status, 403);
}

TEST(CallProtocol, WhoMayCall) {
  EXPECT_TRUE(origin_may_call("zunri://localhost", {}));
  EXPECT_TRUE(origin_may_call("https://service.example", kCallOrigins));
  EXPECT_FALSE(origin_may_call("https://service.example", {}));
  EXPECT_FALSE(origin_may_call("https://SERVICE.example", kCallOrigins));
  EXPECT_FALSE(origin_may_call("", kCallOrigins));
}

}  // namespace
}  // namespace zunri::bridge
