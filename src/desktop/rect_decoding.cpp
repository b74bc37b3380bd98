/*
 * Turns the buddy page's JSON rectangles into Rect values. decode_rects walks the array and hands
 * each element to decode_rect with its pointer, such as "/2". decode_rect reads either an object's
 * x, y, w and h or a four-number array, always in that order. The first element that fails ends
 * the whole list.
 */
#include "desktop/rect_decoding.h"

#include <algorithm>
#include <array>

#include "app/command_args.h"

namespace zunri::desktop {
namespace {

using nlohmann::json;

constexpr std::string_view kExpectedRect = "a rectangle (an object with x, y, w, h or an array of 4 numbers)";

Result<double> decode_number(const json& value) {
  if (!value.is_number()) return fail(app::invalid_type(value, "a number"));
  return value.get<double>();
}

}  // namespace

Result<Rect> decode_rect(const json& value, std::string_view pointer, const std::vector<std::string>& repeated_keys) {
  std::array<double, 4> fields{};
  static constexpr std::array<const char*, 4> names = {"x", "y", "w", "h"};
  if (value.is_object()) {
    for (size_t i = 0; i < names.size(); ++i) {
      // The parsed object keeps one value per key, so a repeated key can only be seen through
      // repeated_keys. For element "/1" the member checked is "/1/x". A match fails before any
      // field is read, so a duplicate is reported ahead of a missing or mistyped field.
      const std::string member = std::string(pointer) + "/" + names[i];
      if (std::find(repeated_keys.begin(), repeated_keys.end(), member) != repeated_keys.end()) {
        return fail(std::string("duplicate field `") + names[i] + "`");
      }
    }
    for (size_t i = 0; i < names.size(); ++i) {
      auto it = value.find(names[i]);
      if (it == value.end()) return fail(std::string("missing field `") + names[i] + "`");
      auto number = decode_number(*it);
      if (!number) return fail(number.error());
      fields[i] = *number;
    }
  } else if (value.is_array()) {
    // The length is checked before any element, so [1, 2, 3] fails as a length error rather than
    // as a missing number.
    if (value.size() != 4) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected an array of 4 numbers");
    }
    for (size_t i = 0; i < 4; ++i) {
      auto number = decode_number(value[i]);
      if (!number) return fail(number.error());
      fields[i] = *number;
    }
  } else {
    return fail(app::invalid_type(value, kExpectedRect));
  }
  return Rect{fields[0], fields[1], fields[2], fields[3]};
}

Result<std::vector<Rect>> decode_rects(const json& value, const std::vector<std::string>& repeated_keys) {
  if (!value.is_array()) return fail(app::invalid_type(value, "a sequence"));
  std::vector<Rect> rects;
  rects.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // The pointer is relative to the list itself, so element 0 is "/0", matching how repeated_keys
    // are written.
    auto rect = decode_rect(value[i], "/" + std::to_string(i), repeated_keys);
    if (!rect) return fail(rect.error());
    rects.push_back(*rect);
  }
  return rects;
}

}  // namespace zunri::desktop
