/*
 * Builds the error texts pages receive for bad command arguments and reads typed arguments from a
 * call body. Each typed reader first calls argument, which refuses a bytes payload and a missing
 * key, then checks the JSON type, wrapping invalid_type or invalid_value inside invalid_args so
 * every message names both the command and the key.
 */
#include "app/command_args.h"

#include <limits>

namespace zunri::app {

using nlohmann::json;

// Strings go through dump, so they appear quoted and escaped (`string "on"`), while booleans and
// numbers are wrapped in backticks, e.g. 3 gives "integer `3`".
std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& value, std::string_view expected) {
  return "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(message);
}

Result<const json*> argument(const InvokeBody& body, std::string_view command, std::string_view key) {
  if (body.is_bytes) {
    return fail("command " + std::string(command) + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  // A body whose JSON is not an object, such as an array, falls through to the missing-key
  // message.
  if (body.json.is_object()) {
    auto it = body.json.find(key);
    if (it != body.json.end()) return &*it;
  }
  return fail("command " + std::string(command) + " missing required key " + std::string(key));
}

Result<bool> bool_argument(const InvokeBody& body, std::string_view command, std::string_view key) {
  auto value = argument(body, command, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_boolean()) return fail(invalid_args(command, key, invalid_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

Result<uint32_t> u32_argument(const InvokeBody& body, std::string_view command, std::string_view key) {
  constexpr std::string_view kExpected = "an unsigned 32-bit integer";
  auto value = argument(body, command, key);
  if (!value) return fail(value.error());
  const json& number = **value;
  // Integers only: the reader keeps 7.0 apart from 7, and a fraction is not a count of bits.
  if (!number.is_number_integer()) return fail(invalid_args(command, key, invalid_type(number, kExpected)));
  // An unsigned value only needs an upper bound. A signed value must also be at least 0: -1 is
  // refused as an invalid value, and so is 4294967296, which is over the maximum.
  const bool in_range = number.is_number_unsigned()
                            ? number.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()
                            : number.get<int64_t>() >= 0 && number.get<int64_t>() <= std::numeric_limits<uint32_t>::max();
  if (!in_range) return fail(invalid_args(command, key, invalid_value(number, kExpected)));
  // The range check above has already proved the value non-negative, so reading it as uint64_t and
  // narrowing keeps it exact.
  return static_cast<uint32_t>(number.get<uint64_t>());
}

Result<std::string> string_argument(const InvokeBody& body, std::string_view command, std::string_view key) {
  auto value = argument(body, command, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_string()) return fail(invalid_args(command, key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

}  // namespace zunri::app
