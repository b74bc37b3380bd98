#pragma once
// Decoding the buddy page's rectangles from a call's JSON: each element is an object with
// the exact keys x, y, w, h (each once; other keys ignored) or an array of exactly four
// numbers. Numbers may be integers or fractions; strings, booleans and null are refused.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/hitbox.h"
#include "support/result.h"

namespace zunri::desktop {

// One rectangle. `repeated_keys` are the JSON pointers of members whose key was given twice,
// relative to the same root as `pointer` (the element's own pointer, e.g. "/0").
Result<Rect> decode_rect(const nlohmann::json& value, std::string_view pointer,
                         const std::vector<std::string>& repeated_keys);

// The whole list, in order; the first element that fails fails the decoding. The error is
// the decoder's explanation (the caller wraps it into the argument error).
Result<std::vector<Rect>> decode_rects(const nlohmann::json& value, const std::vector<std::string>& repeated_keys);

}  // namespace zunri::desktop
