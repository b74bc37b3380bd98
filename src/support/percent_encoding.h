#pragma once
// Percent-encoding and -decoding of URL text, by named code point set. Input text is UTF-8;
// every byte of a code point in the set (and every byte >= 0x80) is written as %XX.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zunri::support {

// The sets nest: each one holds every code point of the one above it, plus a few more.
//   c0_control:      C0 controls and every byte >= 0x7F
//   fragment:        c0_control + space " < > `
//   query:           c0_control + space " # < >
//   special_query:   query + '
//   path:            query + ? ^ ` { }
//   userinfo:        path + / : ; = @ [ \ ] |
//   component:       userinfo + $ % & + ,
//   form_urlencoded: component + ! ' ( ) ~
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded
};

// True when `c` (an ASCII byte or any byte >= 0x80) must be percent-encoded in `set`.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `text` to `out`, percent-encoding the bytes in `set`. With `space_as_plus`
// (form encoding) a space becomes '+' instead of "%20".
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view text, EncodeSet set, bool space_as_plus = false);

// Replaces each %XX (two hex digits) by its byte; other bytes, and '%' not followed by two
// hex digits, are kept. The result is bytes, not necessarily valid UTF-8.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded: name/value pairs <-> "a=1&b=two+words".
using FormPairs = std::vector<std::pair<std::string, std::string>>;
std::string form_urlencode(const FormPairs& pairs);
FormPairs form_urldecode(std::string_view text);

}  // namespace zunri::support
