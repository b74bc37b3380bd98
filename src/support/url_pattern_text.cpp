// UTF-8 and escaping helpers of URL pattern compilation.

#include <unicode/utf8.h>

#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {

// Decodes with ICU's U8_NEXT_OR_FFFD, which turns each ill-formed sequence into U+FFFD, and
// re-encodes every code point, so the result is well-formed UTF-8 even when the input is not.
std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    append_code_point(out, static_cast<char32_t>(c));
  }
  return out;
}

// Reads the code point starting at byte `pos` and moves `pos` past its bytes; ill-formed bytes
// yield U+FFFD. The caller must keep `pos` below the text size.
char32_t next_code_point(std::string_view text, size_t& pos) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto i = static_cast<int32_t>(pos);
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(bytes, i, length, c);
  pos = static_cast<size_t>(i);
  return static_cast<char32_t>(c);
}

// Encodes one code point in 1 to 4 bytes chosen by range; e.g. U+00E9 takes the two-byte branch:
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Backslash-escapes each pattern syntax character byte by byte, e.g. "a:b" becomes "a\:b";
// multi-byte UTF-8 passes through unchanged because none of its bytes are ASCII.
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string escape_regexp_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string_view modifier_text(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::zero_or_more: return "*";
    case PartModifier::optional: return "?";
    case PartModifier::one_or_more: return "+";
    case PartModifier::none: break;
  }
  return "";
}

PatternOptions default_options() { return PatternOptions{}; }
PatternOptions hostname_options() { return PatternOptions{".", "", false}; }
PatternOptions pathname_options() { return PatternOptions{"/", "/", false}; }

// A lazy run of one or more characters other than the delimiter; with delimiter "/" the result is
// "[^\/]+?".
std::string segment_wildcard_regexp(const PatternOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

}  // namespace zunri::support::url_pattern_detail
