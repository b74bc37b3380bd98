#pragma once
// Reading a command's arguments by key from its body, with the errors pages get back. Every
// command body (the program's own and the facilities') reads its arguments here, so the same
// fault is worded the same way whichever command meets it.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "support/result.h"

namespace zunri::app {

// How the JSON decoder names a value it did not expect: `string "on"`, `integer 3`, `map`.
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: string \"on\", expected a boolean"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// "invalid value: integer `-1`, expected an unsigned 32-bit integer": the right kind of value,
// out of range.
std::string invalid_value(const nlohmann::json& value, std::string_view expected);

// "invalid args `key` for command `name`: <decoder message>"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view message);

// The value under `key`: errors for a bytes payload and for a missing key (also when the
// arguments are not an object).
Result<const nlohmann::json*> argument(const InvokeBody& body, std::string_view command, std::string_view key);

// A required boolean argument.
Result<bool> bool_argument(const InvokeBody& body, std::string_view command, std::string_view key);

// A required unsigned 32-bit integer argument; a negative or larger integer is refused.
Result<uint32_t> u32_argument(const InvokeBody& body, std::string_view command, std::string_view key);

// A required text argument.
Result<std::string> string_argument(const InvokeBody& body, std::string_view command, std::string_view key);

}  // namespace zunri::app
