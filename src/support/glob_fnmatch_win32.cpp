// fnmatch() as the C library does it with FNM_NOESCAPE alone, in the "C" locale (the Windows
// C library has none): '*' any run of bytes, '?' one byte, "[...]" one byte of a set, with
// '!' or '^' negating, ranges by byte value, a ']' first in the set taken literally, and the
// classes "[:alpha:]" etc.; '\', '/' and a leading '.' are ordinary characters.

#include <cctype>
#include <cstring>

#include "support/glob_fnmatch.h"

namespace zunri::support {
namespace {

bool in_class(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  return false;
}

// Matches one byte against the set starting after '[' at `p`; on success `p` moves past the
// closing ']'. A set with no closing ']' makes the '[' an ordinary character (returns -1).
int match_set(std::string_view pattern, size_t& p, unsigned char c) {
  size_t i = p;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (true) {
    if (i >= pattern.size()) return -1;
    if (pattern[i] == ']' && !first) break;
    first = false;
    // "[:class:]", "[=c=]" and "[.c.]" inside the set.
    if (pattern[i] == '[' && i + 1 < pattern.size() && std::strchr(":=.", pattern[i + 1])) {
      const char kind = pattern[i + 1];
      const size_t close = pattern.find(std::string{kind, ']'}, i + 2);
      if (close != std::string_view::npos) {
        std::string_view inner = pattern.substr(i + 2, close - i - 2);
        if (kind == ':') {
          matched |= in_class(inner, c);
        } else if (inner.size() == 1) {
          matched |= static_cast<unsigned char>(inner[0]) == c;
        }
        i = close + 2;
        continue;
      }
    }
    const auto low = static_cast<unsigned char>(pattern[i]);
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      const auto high = static_cast<unsigned char>(pattern[i + 2]);
      matched |= low <= c && c <= high;
      i += 3;
    } else {
      matched |= low == c;
      ++i;
    }
  }
  p = i + 1;
  return matched != negate ? 1 : 0;
}

bool match(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  // The last '*' seen and the text position it currently stands for, to backtrack to.
  size_t star = std::string_view::npos;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        star = ++p;
        star_text = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        size_t after = p + 1;
        const int set = match_set(pattern, after, static_cast<unsigned char>(text[t]));
        if (set == 1) {
          p = after;
          ++t;
          continue;
        }
        if (set == -1 && text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (pc == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    p = star;
    t = ++star_text;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool fn_match(const std::string& pattern, std::string_view label) {
  if (label.find('\0') != std::string_view::npos) return false;
  return match(pattern, label);
}

}  // namespace zunri::support
