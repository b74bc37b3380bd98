/*
 * Tests how calls from two transports become an InvokeRequest. A protocol request is read by
 * read_protocol_request: a POST to the custom scheme whose command is the URL path and whose ids,
 * key and origin are headers. A host message is read by read_host_message: a JSON envelope with
 * cmd, callback, error, key and payload. A failure comes back as UnreadableRequest, whose error_id
 * is present in these cases exactly when the error id itself could be read, whatever else is
 * wrong. Also checks read_json_body's handling of repeated keys and the shape of make_invoke_key's
 * keys.
 */
#include "bridge/invoke_request.h"

#include <gtest/gtest.h>

#include "bridge/invoke_key.h"
#include "bridge/json_body.h"
#include "fake/fake_platform.h"
#include "support/z85.h"

namespace zunri::bridge {
namespace {

// A request that reads cleanly; each failure case changes one thing in it. Its error id 4294967295
// is the largest unsigned 32-bit value and still reads.
platform::ProtocolRequest good_request() {
  platform::ProtocolRequest r;
  r.window_label = "buddy";
  r.webview_label = "buddy";
  r.method = "POST";
  r.url = "zunri-ipc://localhost/buddy_hitbox";
  r.headers = {{"zunri-callback", "12"},
               {"zunri-error", "4294967295"},
               {"zunri-invoke-key", "KEY"},
               {"origin", "https://localhost:8443"},
               {"content-type", "application/json"},
               {"x-extra", "yes"}};
  r.body = R"({"rects":[]})";
  return r;
}

TEST(ProtocolRequest, ReadsEveryField) {
  auto read = read_protocol_request(good_request());
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(read));
  const auto& call = std::get<InvokeRequest>(read);
  EXPECT_EQ(call.command, "buddy_hitbox");
  EXPECT_EQ(call.callback, 12U);
  EXPECT_EQ(call.error, 4294967295U);
  EXPECT_EQ(call.invoke_key, "KEY");
  EXPECT_EQ(call.caller_url, "https://localhost:8443");
  EXPECT_EQ(call.window_label, "buddy");
  EXPECT_FALSE(call.body.is_bytes);
  EXPECT_EQ(call.body.json.dump(), R"({"rects":[]})");
  // Only headers the reader does not consume remain; the zunri ids, key, origin and content type
  // are moved into their own fields.
  EXPECT_EQ(call.headers, (std::map<std::string, std::string>{{"x-extra", "yes"}}));
}

TEST(ProtocolRequest, PercentDecodesTheCommandAndReadsBytes) {
  auto r = good_request();
  // The path is percent-decoded, %3A giving ':' and %7C giving '|'; the query and fragment are
  // dropped.
  r.url = "zunri-ipc://localhost/plugin%3Adialog%7Cmessage?x#y";
  r.headers["content-type"] = "application/octet-stream";
  // Bytes pass through unchanged, including the NUL and 0xff.
  r.body = std::string("\x00\xff\x01", 3);
  auto read = read_protocol_request(r);
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(read));
  const auto& call = std::get<InvokeRequest>(read);
  EXPECT_EQ(call.command, "plugin:dialog|message");
  EXPECT_TRUE(call.body.is_bytes);
  EXPECT_EQ(call.body.bytes, std::string("\x00\xff\x01", 3));
}

TEST(ProtocolRequest, UnreadableRequestsNameWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void(platform::ProtocolRequest&)> change;
    const char* message;
    bool error_id_known;
  };
  // 4294967296 is one past the unsigned 32-bit maximum. A missing content type is reported as an
  // empty name between backticks.
  const Case cases[] = {
      {"get", [](auto& r) { r.method = "GET"; }, "IPC requests must use POST, not `GET`", true},
      {"no command", [](auto& r) { r.url = "zunri-ipc://localhost/"; }, "the IPC request names no command", true},
      {"no callback", [](auto& r) { r.headers.erase("zunri-callback"); },
       "the IPC request has no `Zunri-Callback` header", true},
      {"bad callback", [](auto& r) { r.headers["zunri-callback"] = "-1"; },
       "the IPC request's `Zunri-Callback` header is not an unsigned 32-bit number", true},
      {"callback too big", [](auto& r) { r.headers["zunri-callback"] = "4294967296"; },
       "the IPC request's `Zunri-Callback` header is not an unsigned 32-bit number", true},
      {"no error", [](auto& r) { r.headers.erase("zunri-error"); }, "the IPC request has no `Zunri-Error` header",
       false},
      {"bad error", [](auto& r) { r.headers["zunri-error"] = "1x"; },
       "the IPC request's `Zunri-Error` header is not an unsigned 32-bit number", false},
      {"no key", [](auto& r) { r.headers.erase("zunri-invoke-key"); },
       "the IPC request has no `Zunri-Invoke-Key` header", true},
      {"no origin", [](auto& r) { r.headers.erase("origin"); }, "the IPC request has no `Origin` header", true},
      {"text body", [](auto& r) { r.headers["content-type"] = "text/plain"; },
       "unsupported IPC content type `text/plain`: expected application/json or application/octet-stream", true},
      {"no type", [](auto& r) { r.headers.erase("content-type"); },
       "unsupported IPC content type ``: expected application/json or application/octet-stream", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = good_request();
    c.change(r);
    auto read = read_protocol_request(r);
    ASSERT_TRUE(std::holds_alternative<UnreadableRequest>(read));
    EXPECT_EQ(std::get<UnreadableRequest>(read).message, c.message);
    EXPECT_EQ(std::get<UnreadableRequest>(read).error_id.has_value(), c.error_id_known);
  }
}

TEST(ProtocolRequest, InvalidJsonBodyIsUnreadable) {
  auto r = good_request();
  r.body = "{\"rects\":";
  auto read = read_protocol_request(r);
  ASSERT_TRUE(std::holds_alternative<UnreadableRequest>(read));
  // Only the prefix is fixed; the JSON parser's own detail follows it.
  EXPECT_EQ(std::get<UnreadableRequest>(read).message.rfind("invalid JSON body: ", 0), 0U);
}

TEST(HostMessage, ReadsTheEnvelopeAndKeepsRepeatedKeysOfThePayload) {
  // The fields are window label, webview label, caller URL and message text; that URL becomes
  // caller_url. The payload's inner object repeats "x": the first value is kept and its pointer
  // "/rects/0/x" is listed.
  platform::HostMessage m{"main", "main", "https://localhost:8443/web/",
                          R"({"cmd":"buddy_hitbox","callback":1,"error":2,"binary":false,"headers":{"a":"b"},)"
                          R"("key":"K","payload":{"rects":[{"x":1,"x":2}]}})"};
  auto read = read_host_message(m);
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(read));
  const auto& call = std::get<InvokeRequest>(read);
  EXPECT_EQ(call.command, "buddy_hitbox");
  EXPECT_EQ(call.caller_url, "https://localhost:8443/web/");
  EXPECT_EQ(call.invoke_key, "K");
  EXPECT_EQ(call.body.json.dump(), R"({"rects":[{"x":1}]})");
  EXPECT_EQ(call.body.repeated_keys, (std::vector<std::string>{"/rects/0/x"}));
  EXPECT_EQ(call.headers.at("a"), "b");
}

TEST(HostMessage, BytesPayload) {
  platform::HostMessage m{"main", "main", "https://localhost:8443/web/",
                          R"({"cmd":"x","callback":1,"error":2,"binary":true,"key":"K","payload":[0,255,7]})"};
  auto read = read_host_message(m);
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(read));
  EXPECT_TRUE(std::get<InvokeRequest>(read).body.is_bytes);
  EXPECT_EQ(std::get<InvokeRequest>(read).body.bytes, std::string("\x00\xff\x07", 3));
}

TEST(HostMessage, UnreadableMessages) {
  struct Case {
    const char* text;
    const char* message;
    bool error_id_known;
  };
  // The text for "not json" comes from the parser, so it is not compared.
  const Case cases[] = {
      {"not json", nullptr, false},
      {"[]", "invalid IPC message: not a JSON object", false},
      {R"({"callback":1,"error":2,"key":"K","payload":{}})", "invalid IPC message: no command name", true},
      {R"({"cmd":"x","error":2,"key":"K","payload":{}})", "invalid IPC message: no callback id", true},
      {R"({"cmd":"x","callback":1,"key":"K","payload":{}})", "invalid IPC message: no error id", false},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{}})", "invalid IPC message: no invoke key", true},
      {R"({"cmd":"x","callback":1,"error":2,"key":"K"})", "invalid IPC message: no payload", true},
      {R"({"cmd":"x","callback":1,"error":2,"key":"K","binary":true,"payload":[256]})",
       "invalid IPC message: a bytes payload must be an array of byte values", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_host_message({"main", "main", "https://localhost:8443/web/", c.text});
    ASSERT_TRUE(std::holds_alternative<UnreadableRequest>(read));
    if (c.message) {
      EXPECT_EQ(std::get<UnreadableRequest>(read).message, c.message);
    }
    EXPECT_EQ(std::get<UnreadableRequest>(read).error_id.has_value(), c.error_id_known);
  }
}

TEST(JsonBody, KeepsTheFirstOfRepeatedKeysAndListsTheirPointers) {
  // "a" repeats, so 1 is kept and "/a" is listed. Inside "b", the key "c/d" is written c~1d and
  // "~" is written ~0, as JSON Pointer escapes them. The repeat inside the dropped second "~"
  // value is not among the kept paths. The second "e" is dropped whole, so only "/e" is listed.
  auto body = read_json_body(R"({"a":1,"a":2,"b":{"c/d":[{"~":1,"~":{"x":1,"x":2}}]},"e":{"f":1},"e":{"f":2,"f":3}})");
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(body->json.dump(), R"({"a":1,"b":{"c/d":[{"~":1}]},"e":{"f":1}})");
  // Repeats inside dropped values never point into kept ones.
  std::vector<std::string> real;
  // Only entries beginning with '/' are compared; these are the pointers into the kept document.
  for (const auto& p : body->repeated_keys) {
    if (p.front() == '/') real.push_back(p);
  }
  EXPECT_EQ(real, (std::vector<std::string>{"/a", "/b/c~1d/0/~0", "/e"}));
}

// Sixteen bytes make 20 Z85 characters, since Z85 writes every 4 bytes as 5 characters.
TEST(InvokeKey, TwentyZ85CharactersFromSixteenRandomBytes) {
  testing::FakePlatform platform;
  auto key = make_invoke_key(platform);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->size(), 20U);
  auto decoded = support::z85_decode(*key);
  ASSERT_TRUE(decoded.ok());
  ASSERT_EQ(decoded->size(), 16U);
  // FakePlatform's random bytes follow i * 37 + 11 for byte i, so the decoded key can be checked
  // byte by byte.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t>((*decoded)[i]), static_cast<uint8_t>(i * 37 + 11));
  EXPECT_TRUE(same_key(*key, *key));
  // A key that is one character shorter, or one longer, is not the same key.
  EXPECT_FALSE(same_key(*key, key->substr(0, 19)));
  EXPECT_FALSE(same_key(*key, *key + "x"));
}

}  // namespace
}  // namespace zunri::bridge
