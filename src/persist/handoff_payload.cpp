/*
 * Turns a later launch's working directory and arguments into one byte payload, and turns such a
 * payload back into a Handoff. encode_handoff joins the fields with 0x00 bytes. decode_handoff
 * picks the separator from the message kind, cleans the text with utf8_lossy and then splits it:
 * the first field becomes the working directory and the rest become the arguments.
 */
#include "persist/handoff_payload.h"

namespace zunri::persist {

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // These are the accepted lead bytes and their continuation counts; 0x80 to 0xC1 and 0xF5 to
    // 0xFF fall to the else branch. lower and upper narrow only the first continuation byte, and
    // the loop below resets them to 0x80 to 0xBF after it.
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;  // no overlong forms
      if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int seen = 0;
    while (seen < needed && j < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[j]);
      if (b < lower || b > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++j;
      ++seen;
    }
    // Example: E0 80 breaks at once because 0x80 is below 0xA0, so one replacement is written and
    // the 80 is read again as a lead, giving a second replacement. A truncated E2 82 at the end
    // gives a single replacement.
    if (seen == needed) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;  // the byte that broke the sequence starts the next one
    }
    i = j;
  }
  return out;
}

std::string encode_handoff(std::string_view working_directory, const std::vector<std::string>& arguments) {
  std::string payload(working_directory);
  for (const auto& argument : arguments) {
    payload.push_back('\0');
    payload += argument;
  }
  return payload;
}

std::optional<Handoff> decode_handoff(uint64_t kind, std::string_view payload) {
  char separator = '\0';
  if (kind == kHandoffFormat) {
    separator = '\0';
  } else if (kind == kHandoffFormatPipes) {
    separator = '|';
    payload = payload.substr(0, payload.find('\0'));
  } else {
    return std::nullopt;
  }
  const std::string text = utf8_lossy(payload);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    // Each pass adds one field, so fields is never empty and front() is safe. An empty payload
    // yields an empty working directory and no arguments. The bytes /w, 0x00, a yield working
    // directory /w and the one argument a.
    const size_t end = text.find(separator, start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  Handoff handoff;
  handoff.working_directory = std::move(fields.front());
  handoff.arguments.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return handoff;
}

}  // namespace zunri::persist
