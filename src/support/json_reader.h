#pragma once
// Reads JSON text strictly: any syntax error, trailing text, invalid UTF-8 or an object
// with the same key twice (at any depth) is an error. Never throws.

#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace zunri::support {

// The value, or an error such as "duplicate key `version`" or
// "parse error at line 1, column 3: syntax error while parsing value - ...".
Result<nlohmann::json> read_json(std::string_view text);

}  // namespace zunri::support
