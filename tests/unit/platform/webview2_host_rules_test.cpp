// The Windows web view host's portable rules: its one top-frame script, the failure kinds of
// the engine's navigation errors, header texts and the texts shown when no web view can be made.

#include "platform/webview2_host_rules.h"

#include <gtest/gtest.h>

namespace zunri::platform::webview2 {
namespace {

TEST(TopFrameScript, HoldsEveryScriptInOrderBehindOneTopFrameCheck) {
  const std::string script = top_frame_script({"first();", "second(); // a trailing comment", "third();"});
  EXPECT_EQ(script.rfind("if (window === window.top) {\n", 0), 0u) << script;
  const size_t first = script.find("first();");
  const size_t second = script.find("second();");
  const size_t third = script.find("third();");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // The comment ends on its own line: the next script is not swallowed by it.
  EXPECT_NE(script.find("// a trailing comment\n"), std::string::npos);
  EXPECT_EQ(script.substr(script.size() - 2), "}\n");
}

TEST(TopFrameScript, NoScriptsGiveAnEmptyCheck) {
  EXPECT_EQ(top_frame_script({}), "if (window === window.top) {\n}\n");
}

TEST(FailureKind, EngineErrorsReadAsTheShellsKinds) {
  struct Case {
    WebErrorStatus status;
    LoadFailureKind kind;
  };
  const Case cases[] = {
      {WebErrorStatus::Unknown, LoadFailureKind::Other},
      {WebErrorStatus::CertificateCommonNameIsIncorrect, LoadFailureKind::Certificate},
      {WebErrorStatus::CertificateExpired, LoadFailureKind::Certificate},
      {WebErrorStatus::ClientCertificateContainsErrors, LoadFailureKind::Other},
      {WebErrorStatus::CertificateRevoked, LoadFailureKind::Certificate},
      {WebErrorStatus::CertificateIsInvalid, LoadFailureKind::Certificate},
      {WebErrorStatus::ServerUnreachable, LoadFailureKind::Network},
      {WebErrorStatus::Timeout, LoadFailureKind::Network},
      {WebErrorStatus::ErrorHttpInvalidServerResponse, LoadFailureKind::Other},
      {WebErrorStatus::ConnectionAborted, LoadFailureKind::Network},
      {WebErrorStatus::ConnectionReset, LoadFailureKind::Network},
      {WebErrorStatus::Disconnected, LoadFailureKind::Network},
      {WebErrorStatus::CannotConnect, LoadFailureKind::Network},
      {WebErrorStatus::HostNameNotResolved, LoadFailureKind::Network},
      {WebErrorStatus::OperationCanceled, LoadFailureKind::Cancelled},
      {WebErrorStatus::RedirectFailed, LoadFailureKind::Other},
      {WebErrorStatus::UnexpectedError, LoadFailureKind::Other},
      {WebErrorStatus::ValidAuthenticationCredentialsRequired, LoadFailureKind::Other},
      {WebErrorStatus::ValidProxyAuthenticationRequired, LoadFailureKind::Other},
      {static_cast<WebErrorStatus>(99), LoadFailureKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(failure_kind(static_cast<int32_t>(c.status)), c.kind);
    EXPECT_FALSE(web_error_text(static_cast<int32_t>(c.status)).empty());
  }
}

TEST(HeaderLines, RequestHeadersAreReadWithLowerCaseNames) {
  struct Case {
    const char* text;
    std::map<std::string, std::string> headers;
  };
  const Case cases[] = {
      {"Origin: https://localhost:8443\r\nContent-Type: application/json\r\n",
       {{"origin", "https://localhost:8443"}, {"content-type", "application/json"}}},
      {"Origin:https://a.example\nX-Id:  7 \n", {{"origin", "https://a.example"}, {"x-id", "7"}}},
      {"Origin: https://first.example\nORIGIN: https://second.example\n",
       {{"origin", "https://first.example"}}},
      {"no colon here\n: no name\nA: b: c\n", {{"a", "b: c"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_header_lines(c.text), c.headers);
  }
}

TEST(HeaderLines, ResponseHeadersAreOnePerLineAndLineBreaksAreLeftOut) {
  EXPECT_EQ(header_lines(
                {{"Access-Control-Allow-Origin", "https://localhost:8443"}, {"Content-Type", "text/html"}}),
            "Access-Control-Allow-Origin: https://localhost:8443\nContent-Type: text/html");
  EXPECT_EQ(header_lines({{"X-Bad", "a\r\nSet-Cookie: b"}, {"X:Y", "c"}, {"", "d"}, {"Ok", "e"}}), "Ok: e");
  EXPECT_EQ(header_lines({}), "");
}

TEST(ReasonPhrase, IsNeverEmpty) {
  for (int status : {200, 201, 204, 301, 400, 403, 404, 405, 409, 418, 500, 503}) {
    SCOPED_TRACE(status);
    EXPECT_FALSE(reason_phrase(status).empty());
  }
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  // The call protocol's own answers: a preflight's, and the one asking for a resend by channel.
  EXPECT_EQ(reason_phrase(204), "No Content");
  EXPECT_EQ(reason_phrase(409), "Conflict");
}

TEST(Messages, RuntimeMissingSaysWhatIsMissingAndWhereToGetIt) {
  const std::string message = runtime_missing_message();
  EXPECT_NE(message.find("Microsoft Edge WebView2 Runtime"), std::string::npos);
  EXPECT_NE(message.find("Evergreen"), std::string::npos);
  EXPECT_NE(message.find(kRuntimeDownloadPage), std::string::npos);
}

TEST(Messages, OtherFailuresNameTheStepAndTheHresultInHex) {
  struct Case {
    uint32_t hresult;
    const char* text;
  };
  const Case cases[] = {{0x80004005u, "0x80004005"}, {0x8007139Fu, "0x8007139F"}, {0x1u, "0x00000001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hresult_text(c.hresult), c.text);
    const std::string message = creation_failure_message("creating the WebView2 environment", c.hresult);
    EXPECT_NE(message.find("creating the WebView2 environment"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("HRESULT ") + c.text), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace zunri::platform::webview2
