#include "support/json_reader.h"

#include <gtest/gtest.h>

namespace zunri::support {
namespace {

TEST(JsonReader, ReadsValidDocuments) {
  struct Case {
    const char* text;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {"null", nullptr},
      {" true ", true},
      {"-12", -12},
      {"18446744073709551615", 18446744073709551615ull},
      {"1.5e3", 1500.0},
      {"\"h\\u00e9\"", "h\xc3\xa9"},
      {"[]", nlohmann::json::array()},
      {"{}", nlohmann::json::object()},
      {R"({"a":[1,{"b":null,"c":[{}]}],"d":{"e":"f"}})",
       {{"a", {1, {{"b", nullptr}, {"c", {nlohmann::json::object()}}}}}, {"d", {{"e", "f"}}}}},
      {R"([{"a":1},{"a":2}])", {{{"a", 1}}, {{"a", 2}}}},  // the same key in sibling objects
      {R"({"a":{"a":{"a":1}}})", {{"a", {{"a", {{"a", 1}}}}}}},  // the same key at other depths
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = read_json(c.text);
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, c.expected);
  }
}

TEST(JsonReader, RefusesDuplicateKeysAtAnyDepth) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {R"({"version":"1","version":"2"})", "version"},
      {R"({"a":{"x":1,"y":2,"x":3}})", "x"},
      {R"([1,[{"p":{}, "q":0, "p":[]}]])", "p"},
      {R"({"platforms":{"linux":{"url":"a","signature":"s","url":"b"}}})", "url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = read_json(c.text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), std::string("duplicate key `") + c.key + "`");
  }
}

TEST(JsonReader, ReportsSyntaxErrorsWithoutThrowing) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "1 2", "{\"a\":1}x", "\"\xff\"", "'a'",
                           "[1] // comment", "{\"a\":01}"}) {
    SCOPED_TRACE(text);
    auto value = read_json(text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().rfind("parse error", 0), 0u) << value.error();
  }
}

TEST(JsonReader, ReadsDeepNestingWithoutRecursion) {
  const std::string text = std::string(100000, '[') + std::string(100000, ']');
  auto value = read_json(text);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_TRUE(value->is_array());
}

}  // namespace
}  // namespace zunri::support
