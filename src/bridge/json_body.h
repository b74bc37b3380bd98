#pragma once
// Reads a call's JSON text into an InvokeBody. Unlike a plain parse, an object member whose
// key repeats an earlier one is not silently merged: the first value is kept and the
// member's JSON pointer is listed in `repeated_keys`, for decoders of exact-key shapes.

#include <string_view>

#include "app/command.h"
#include "support/result.h"

namespace zunri::bridge {

// Errors: "invalid JSON body: <parser message>".
Result<app::InvokeBody> read_json_body(std::string_view text);

// The value and repeated keys found at `pointer` of `body` (a JSON pointer such as
// "/payload"), as a body of its own.
app::InvokeBody sub_body(const app::InvokeBody& body, std::string_view pointer);

}  // namespace zunri::bridge
