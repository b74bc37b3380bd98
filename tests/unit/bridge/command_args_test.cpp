/*
 * Checks how bool_argument reads a boolean key from an invoke body, and the exact error text for
 * each refusal: a missing key, a body that is not an object, a bytes payload, and each wrong JSON
 * type.
 */
#include "bridge/command_args.h"

#include <gtest/gtest.h>

namespace zunri::bridge {
namespace {

using nlohmann::json;

// Wraps a JSON value as an InvokeBody whose is_bytes flag is left at its default.
app::InvokeBody body_of(json value) {
  app::InvokeBody body;
  body.json = std::move(value);
  return body;
}

TEST(CommandArgs, BooleanArgumentErrors) {
  struct Case {
    const char* what;
    app::InvokeBody body;
    const char* error;  // nullptr: accepted
  };
  // A bytes body gets its own error, which names the command and key instead of a JSON type.
  app::InvokeBody bytes;
  bytes.is_bytes = true;
  bytes.bytes = "ab";
  // An array body gets the same "missing required key" text as an empty object.
  const Case cases[] = {
      {"true", body_of({{"visible", true}}), nullptr},
      {"missing", body_of(json::object()), "command buddy_show missing required key visible"},
      {"not an object", body_of(json::array({true})), "command buddy_show missing required key visible"},
      {"bytes", bytes, "command buddy_show expected a value for key visible but the IPC call used a bytes payload"},
      {"string", body_of({{"visible", "true"}}),
       "invalid args `visible` for command `buddy_show`: invalid type: string \"true\", expected a boolean"},
      {"null", body_of({{"visible", nullptr}}),
       "invalid args `visible` for command `buddy_show`: invalid type: null, expected a boolean"},
      {"integer", body_of({{"visible", 1}}),
       "invalid args `visible` for command `buddy_show`: invalid type: integer `1`, expected a boolean"},
      {"float", body_of({{"visible", 1.5}}),
       "invalid args `visible` for command `buddy_show`: invalid type: floating point `1.5`, expected a boolean"},
      {"map", body_of({{"visible", json::object()}}),
       "invalid args `visible` for command `buddy_show`: invalid type: map, expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto value = bool_argument(c.body, "buddy_show", "visible");
    if (c.error) {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), c.error);
    } else {
      // Only acceptance is checked here, not the value read.
      ASSERT_TRUE(value.ok()) << value.error();
    }
  }
}

}  // namespace
}  // namespace zunri::bridge
