/*
 * Table-driven checks of the argument readers for booleans, unsigned 32-bit integers and strings.
 * Each row gives a body and either the value expected or the exact error message. The messages
 * name the command and the key. They tell apart a missing key, a bytes payload, and a value of the
 * wrong type or out of range.
 */
#include "app/command_args.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zunri::app {
namespace {

using nlohmann::json;

// Wraps a JSON value as a non-bytes body, the form every accepted row uses.
InvokeBody body_of(json value) {
  InvokeBody body;
  body.json = std::move(value);
  return body;
}

// The byte content does not matter; is_bytes alone must make every reader refuse the body with the
// bytes-payload message.
InvokeBody bytes_body() {
  InvokeBody body;
  body.is_bytes = true;
  body.bytes = "ab";
  return body;
}

// One row of a reader's table: the body either reads as `value` or fails with `error`.
template <typename T>
struct Case {
  const char* what;
  InvokeBody body;
  // Ignored when error is set; those rows still give a placeholder of type T.
  T value;            // when accepted
  const char* error;  // nullptr: accepted
};

template <typename T, typename Reader>
void expect_reads(const std::vector<Case<T>>& cases, Reader read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto value = read(c.body);
    // A null error marks a row that must be accepted with exactly its value.
    if (c.error) {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), c.error);
    } else {
      ASSERT_TRUE(value.ok()) << value.error();
      EXPECT_EQ(*value, c.value);
    }
  }
}

// Only JSON true and false are accepted. The string "true" and the integer 1 are type errors. A
// body that is an array rather than an object is reported just like a missing key.
TEST(CommandArgs, BooleanArgumentErrors) {
  expect_reads<bool>(
      {
          {"true", body_of({{"visible", true}}), true, nullptr},
          {"false", body_of({{"visible", false}}), false, nullptr},
          {"missing", body_of(json::object()), false, "command buddy_show missing required key visible"},
          {"not an object", body_of(json::array({true})), false, "command buddy_show missing required key visible"},
          {"bytes", bytes_body(), false,
           "command buddy_show expected a value for key visible but the IPC call used a bytes payload"},
          {"string", body_of({{"visible", "true"}}), false,
           "invalid args `visible` for command `buddy_show`: invalid type: string \"true\", expected a boolean"},
          {"null", body_of({{"visible", nullptr}}), false,
           "invalid args `visible` for command `buddy_show`: invalid type: null, expected a boolean"},
          {"integer", body_of({{"visible", 1}}), false,
           "invalid args `visible` for command `buddy_show`: invalid type: integer `1`, expected a boolean"},
          {"float", body_of({{"visible", 1.5}}), false,
           "invalid args `visible` for command `buddy_show`: invalid type: floating point `1.5`, expected a boolean"},
          {"map", body_of({{"visible", json::object()}}), false,
           "invalid args `visible` for command `buddy_show`: invalid type: map, expected a boolean"},
      },
      [](const InvokeBody& body) { return bool_argument(body, "buddy_show", "visible"); });
}

// 4294967295 is 2^32 - 1, the largest accepted; 4294967296 is one past it. That row and -1 are
// value errors, while 7.5, 7.0, "7" and true are type errors. 7.0 fails because it is parsed as a
// floating-point number.
TEST(CommandArgs, UnsignedArgumentErrors) {
  expect_reads<uint32_t>(
      {
          {"zero", body_of({{"flags", 0}}), 0, nullptr},
          {"seven", body_of({{"flags", 7}}), 7, nullptr},
          {"largest", body_of(json::parse(R"({"flags": 4294967295})")), 4294967295u, nullptr},
          {"missing", body_of(json::object()), 0, "command save_window_state missing required key flags"},
          {"not an object", body_of(json::array({7})), 0, "command save_window_state missing required key flags"},
          {"bytes", bytes_body(), 0,
           "command save_window_state expected a value for key flags but the IPC call used a bytes payload"},
          {"one too many", body_of(json::parse(R"({"flags": 4294967296})")), 0,
           "invalid args `flags` for command `save_window_state`: invalid value: integer `4294967296`, expected "
           "an unsigned 32-bit integer"},
          {"negative", body_of({{"flags", -1}}), 0,
           "invalid args `flags` for command `save_window_state`: invalid value: integer `-1`, expected an "
           "unsigned 32-bit integer"},
          {"fraction", body_of({{"flags", 7.5}}), 0,
           "invalid args `flags` for command `save_window_state`: invalid type: floating point `7.5`, expected an "
           "unsigned 32-bit integer"},
          {"whole float", body_of(json::parse(R"({"flags": 7.0})")), 0,
           "invalid args `flags` for command `save_window_state`: invalid type: floating point `7.0`, expected an "
           "unsigned 32-bit integer"},
          {"digits in a string", body_of({{"flags", "7"}}), 0,
           "invalid args `flags` for command `save_window_state`: invalid type: string \"7\", expected an "
           "unsigned 32-bit integer"},
          {"boolean", body_of({{"flags", true}}), 0,
           "invalid args `flags` for command `save_window_state`: invalid type: boolean `true`, expected an "
           "unsigned 32-bit integer"},
      },
      [](const InvokeBody& body) { return u32_argument(body, "save_window_state", "flags"); });
}

// Any string is accepted, including the empty one. A number, a null or an array in its place is a
// type error naming what was found.
TEST(CommandArgs, StringArgumentErrors) {
  expect_reads<std::string>(
      {
          {"text", body_of({{"label", "main"}}), "main", nullptr},
          {"empty text", body_of({{"label", ""}}), "", nullptr},
          {"missing", body_of(json::object()), "", "command restore_state missing required key label"},
          {"bytes", bytes_body(), "",
           "command restore_state expected a value for key label but the IPC call used a bytes payload"},
          {"integer", body_of({{"label", 1}}), "",
           "invalid args `label` for command `restore_state`: invalid type: integer `1`, expected a string"},
          {"null", body_of({{"label", nullptr}}), "",
           "invalid args `label` for command `restore_state`: invalid type: null, expected a string"},
          {"sequence", body_of({{"label", json::array({"main"})}}), "",
           "invalid args `label` for command `restore_state`: invalid type: sequence, expected a string"},
      },
      [](const InvokeBody& body) { return string_argument(body, "restore_state", "label"); });
}

}  // namespace
}  // namespace zunri::app
