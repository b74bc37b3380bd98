/*
 * Scans the text once, with an in_argument flag and a quoted flag. in_argument is set by any
 * non-blank character, even a quote, so "" on its own still yields one empty argument. Blanks
 * inside quotes are kept.
 */
#include "platform/command_line.h"

namespace zunri::platform {

std::vector<std::string> split_command_line(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) {
        args.push_back(std::move(current));
        current.clear();
        in_argument = false;
      }
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      size_t count = 0;
      while (i < text.size() && text[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        // Example: three backslashes then a quote, as in a\\\"b. count=3 appends one backslash,
        // and the odd count makes the quote literal, giving a\"b.
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // An even count leaves the quote to the next round, where it opens or closes.
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Example: "a""b" gives a"b. The doubled quote becomes a literal quote, and the text stays
      // quoted.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

}  // namespace zunri::platform
