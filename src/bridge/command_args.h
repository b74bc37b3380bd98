#pragma once
// Reading a command's arguments by key from its body, with the errors pages get back.
// Header-only, so command handlers in other subsystems use it without linking the bridge.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "support/result.h"

namespace zunri::bridge {

// How the JSON decoder names a value it did not expect: `string "on"`, `integer 3`, `map`.
inline std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// "invalid type: string \"on\", expected a boolean"
inline std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// "invalid args `key` for command `name`: <decoder message>"
inline std::string invalid_args(std::string_view command, std::string_view key, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(message);
}

// The value under `key`: errors for a bytes payload and for a missing key.
inline Result<const nlohmann::json*> argument(const app::InvokeBody& body, std::string_view command,
                                              std::string_view key) {
  if (body.is_bytes) {
    return fail("command " + std::string(command) + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  if (body.json.is_object()) {
    auto it = body.json.find(key);
    if (it != body.json.end()) return &*it;
  }
  return fail("command " + std::string(command) + " missing required key " + std::string(key));
}

// A required boolean argument.
inline Result<bool> bool_argument(const app::InvokeBody& body, std::string_view command, std::string_view key) {
  auto value = argument(body, command, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_boolean()) return fail(invalid_args(command, key, invalid_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

}  // namespace zunri::bridge
