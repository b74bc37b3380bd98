// Script regular expressions (Unicode-sets mode) -> ICU regular expressions.
//
// The two dialects differ in ways that change results: ICU's \d, \w and \s are Unicode-wide
// while script's are ASCII (and script's own white-space list), '$' in ICU also matches
// before a final line break, '.' excludes a different set of line breaks, named groups
// allow different names, and set syntax inside [...] differs ('&&', '--', nested sets and
// which characters need escaping). The translator parses the script syntax, rejects what
// script rejects in this mode, and writes every literal as \x{...} so that nothing is read
// as ICU syntax by accident.

#include <cstdio>
#include <map>

#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {
namespace {

// The ASCII-range and other white-space code points that script's \s matches, written as an ICU
// set instead of ICU's Unicode-wide \s.
constexpr std::string_view kWhiteSpaceSet =
    "[\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";
constexpr std::string_view kWordSet = "[0-9A-Z_a-z]";
constexpr std::string_view kDigitSet = "[0-9]";
// Script's '.' excludes exactly these four line terminators.
constexpr std::string_view kDotSet = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
// Used for "[]" and for an empty "\q{}". "[^]" negates to kAnySet.
constexpr std::string_view kEmptySet = "[^\\x{0}-\\x{10FFFF}]";
constexpr std::string_view kAnySet = "[\\x{0}-\\x{10FFFF}]";

// Only ASCII letters and digits pass through as themselves. Everything else becomes \x{hex}, so
// '.' turns into "\x{2E}" and ICU never reads a literal as syntax.
std::string literal(char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::string(1, static_cast<char>(c));
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// These characters may be escaped anywhere and then stand for themselves.
bool is_syntax_character(char32_t c) { return c < 0x80 && std::string_view("^$\\.*+?()[]{}|/").find(static_cast<char>(c)) != std::string_view::npos; }

// One item of a character class: a set (already in ICU syntax) or a single code point,
// which may take part in a range.
struct ClassItem {
  // For a non-single item this holds an ICU set, or a bare range such as "a-z" that item_set and
  // character_class_body wrap in brackets. code_point is used only when is_single is true.
  std::string set;
  char32_t code_point = 0;
  bool is_single = false;
};

// Recursive-descent translator. prescan must run before parsing so that group numbers and names
// are known for forward references; the rest appends to out_ as it reads. run moves out_ away, so
// each Translator is used once.
class Translator {
 public:
  explicit Translator(std::string_view source) : src_(source) {}

  Result<std::string> run() {
    if (Status s = prescan(); !s) return fail(s.error());
    if (Status s = disjunction(); !s) return fail(s.error());
    // alternative stops only at '|' or ')', and disjunction consumes each '|', so any input left
    // over starts with ')'.
    if (!at_end()) return error("unmatched ')'");
    return std::move(out_);
  }

 private:
  // ---- reading ----
  bool at_end() const { return pos_ >= src_.size(); }
  // Past the end this returns a value above every code point, so comparisons with real characters
  // fail.
  char32_t peek(size_t ahead = 0) const {
    size_t p = pos_;
    char32_t c = 0;
    for (size_t i = 0; i <= ahead; ++i) {
      if (p >= src_.size()) return 0xFFFFFFFF;
      c = next_code_point(src_, p);
    }
    return c;
  }
  char32_t take() { return next_code_point(src_, pos_); }
  bool take_if(char32_t c) {
    if (!at_end() && peek() == c) {
      take();
      return true;
    }
    return false;
  }
  // Compares raw bytes, so it fits only ASCII text such as "?<=".
  bool take_if(std::string_view text) {
    if (src_.substr(pos_, text.size()) == text) {
      pos_ += text.size();
      return true;
    }
    return false;
  }
  Error error(const std::string& what) const {
    return fail("invalid regular expression /" + std::string(src_) + "/: " + what);
  }

  // Counts capture groups and records group names first: script allows references to
  // groups that come later in the expression.
  Status prescan() {
    // Escaped characters are skipped, so "\(" is not a group, and parentheses inside a class are
    // ignored. Only "(" not followed by "?", and "(?<name>" other than "(?<=" and "(?<!", capture.
    // In "(a)(?<x>b)", x maps to group 2.
    size_t p = 0;
    int class_depth = 0;
    while (p < src_.size()) {
      char32_t c = next_code_point(src_, p);
      if (c == '\\') {
        if (p < src_.size()) next_code_point(src_, p);
      } else if (c == '[') {
        ++class_depth;
      } else if (c == ']') {
        if (class_depth > 0) --class_depth;
      } else if (c == '(' && class_depth == 0) {
        if (p >= src_.size() || src_[p] != '?') {
          ++group_count_;
        } else if (src_.substr(p, 2) == "?<" && p + 2 < src_.size() && src_[p + 2] != '=' && src_[p + 2] != '!') {
          ++group_count_;
          const size_t end = src_.find('>', p + 2);
          if (end == std::string_view::npos) return error("unterminated group name");
          std::string name(src_.substr(p + 2, end - p - 2));
          if (!valid_group_name(name)) return error("invalid group name");
          if (!names_.emplace(name, group_count_).second) return error("duplicate group name");
        }
      }
    }
    return {};
  }

  // Group names follow the same code-point rule as pattern group names and must not be empty.
  static bool valid_group_name(std::string_view name) {
    if (name.empty()) return false;
    size_t p = 0;
    bool first = true;
    while (p < name.size()) {
      if (!is_valid_name_code_point(next_code_point(name, p), first)) return false;
      first = false;
    }
    return true;
  }

  // ---- patterns ----
  Status disjunction() {
    if (Status s = alternative(); !s) return s;
    while (take_if('|')) {
      out_ += '|';
      if (Status s = alternative(); !s) return s;
    }
    return {};
  }

  Status alternative() {
    while (!at_end() && peek() != '|' && peek() != ')') {
      if (Status s = term(); !s) return s;
    }
    return {};
  }

  Status term() {
    const char32_t c = peek();
    // Assertions: not quantifiable in this mode.
    if (c == '^' || c == '$' || (c == '\\' && (peek(1) == 'b' || peek(1) == 'B'))) {
      if (c == '^') {
        take();
        out_ += '^';
      } else if (c == '$') {
        take();
        out_ += "\\z";
      } else {
        take();
        out_ += '\\';
        out_ += static_cast<char>(take());
      }
      return no_quantifier();
    }
    if (c == '(') {
      take();
      if (take_if("?=") || take_if("?!")) {
        // The last byte consumed tells "=" from "!".
        out_ += src_[pos_ - 1] == '=' ? "(?=" : "(?!";
        return group_body(false);
      }
      if (take_if("?<=") || take_if("?<!")) {
        out_ += src_[pos_ - 1] == '=' ? "(?<=" : "(?<!";
        return group_body(false);
      }
      if (take_if("?:")) {
        out_ += "(?:";
        return group_body(true);
      }
      // prescan has already validated the name; this lookup only confirms that a name ends at the
      // first '>'. The group stays capturing, so its number is unchanged.
      if (take_if("?<")) {
        const size_t end = src_.find('>', pos_);
        if (end == std::string_view::npos || names_.count(std::string(src_.substr(pos_, end - pos_))) == 0) {
          return error("invalid group name");
        }
        pos_ = end + 1;
        out_ += '(';  // groups are read by number, so the name need not reach the engine
        return group_body(true);
      }
      // Any other "(?" form, such as an inline flag group, is rejected.
      if (take_if('?')) return error("invalid group");
      out_ += '(';
      return group_body(true);
    }
    if (c == '*' || c == '+' || c == '?') return error("nothing to repeat");
    if (c == '{' || c == '}' || c == ']') return error("lone quantifier bracket");
    if (c == '.') {
      take();
      out_ += kDotSet;
      return quantifier();
    }
    if (c == '[') {
      take();
      auto set = character_class();
      if (!set) return fail(set.error());
      out_ += set.value();
      return quantifier();
    }
    if (c == '\\') {
      take();
      if (Status s = atom_escape(); !s) return s;
      return quantifier();
    }
    // Any other character is a literal, including a '}' that follows nothing but has been consumed
    // elsewhere.
    out_ += literal(take());
    return quantifier();
  }

  Status group_body(bool quantifiable) {
    // A failure returns without decrementing depth_, but it also ends the whole translation.
    if (++depth_ > kMaxNesting) return error("groups nested too deeply");
    if (Status s = disjunction(); !s) return s;
    --depth_;
    if (!take_if(')')) return error("unterminated group");
    out_ += ')';
    return quantifiable ? quantifier() : no_quantifier();
  }

  Status no_quantifier() {
    if (at_end()) return {};
    const char32_t c = peek();
    if (c == '*' || c == '+' || c == '?' || c == '{') return error("nothing to repeat");
    return {};
  }

  // The value is clamped at 0xFFFFFFFF so long digit strings cannot overflow. The result tells
  // whether any digit was read.
  bool read_number(uint64_t& value) {
    const size_t start = pos_;
    value = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      value = std::min<uint64_t>(value * 10 + (take() - '0'), 0xFFFFFFFFull);
    }
    return pos_ > start;
  }

  // Bounds are rewritten from the parsed numbers, so "{02,5}" becomes "{2,5}". "{3,1}" fails, and
  // "{2,}" keeps an open maximum. A following '?' (lazy) is copied.
  Status quantifier() {
    if (at_end()) return {};
    const char32_t c = peek();
    if (c == '*' || c == '+' || c == '?') {
      out_ += static_cast<char>(take());
    } else if (c == '{') {
      take();
      uint64_t min = 0;
      uint64_t max = 0;
      if (!read_number(min)) return error("incomplete quantifier");
      std::string text = "{" + std::to_string(min);
      if (take_if(',')) {
        text += ',';
        if (read_number(max)) {
          if (max < min) return error("numbers out of order in {} quantifier");
          text += std::to_string(max);
        }
      }
      if (!take_if('}')) return error("incomplete quantifier");
      out_ += text + "}";
    } else {
      return {};
    }
    if (take_if('?')) out_ += '?';
    return {};
  }

  // ---- escapes ----
  // After '\' outside a class.
  Status atom_escape() {
    if (at_end()) return error("'\\' at the end");
    const char32_t c = peek();
    // The bound is the total group count from prescan, so forward references are allowed. Wrapping
    // in "(?:...)" keeps a following digit literal separate: "\1\x30" becomes "(?:\1)0" rather
    // than "\10".
    if (c >= '1' && c <= '9') {
      uint64_t number = 0;
      read_number(number);
      if (number > group_count_) return error("invalid escape");
      out_ += "(?:\\" + std::to_string(number) + ")";
      return {};
    }
    // Named references are written by number from names_, since the names never reach the engine.
    if (c == 'k') {
      take();
      if (!take_if('<')) return error("invalid named reference");
      const size_t end = src_.find('>', pos_);
      if (end == std::string_view::npos) return error("invalid named reference");
      auto it = names_.find(std::string(src_.substr(pos_, end - pos_)));
      if (it == names_.end()) return error("invalid named reference");
      pos_ = end + 1;
      out_ += "(?:\\" + std::to_string(it->second) + ")";
      return {};
    }
    // Set escapes are tried first; an empty result means a single-character escape follows.
    auto set = class_escape();
    if (!set) return fail(set.error());
    if (!set.value().empty()) {
      out_ += set.value();
      return {};
    }
    char32_t code_point = 0;
    if (Status s = character_escape(code_point, false); !s) return s;
    out_ += literal(code_point);
    return {};
  }

  // \d \D \s \S \w \W \p{..} \P{..} as an ICU set; "" when the escape is not one of them.
  Result<std::string> class_escape() {
    const char32_t c = peek();
    switch (c) {
      case 'd': take(); return std::string(kDigitSet);
      // Negation reuses the set's text after its '[', so "\D" becomes "[^0-9]".
      case 'D': take(); return "[^" + std::string(kDigitSet.substr(1));
      case 's': take(); return std::string(kWhiteSpaceSet);
      case 'S': take(); return "[^" + std::string(kWhiteSpaceSet.substr(1));
      case 'w': take(); return std::string(kWordSet);
      case 'W': take(); return "[^" + std::string(kWordSet.substr(1));
      case 'p':
      case 'P': {
        take();
        if (!take_if('{')) return error("invalid property name");
        const size_t end = src_.find('}', pos_);
        if (end == std::string_view::npos || end == pos_) return error("invalid property name");
        const std::string_view name = src_.substr(pos_, end - pos_);
        // Only letters, digits, '_' and '=' may appear; the property name itself is left for ICU
        // to accept or reject.
        for (char ch : name) {
          const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                          ch == '_' || ch == '=';
          if (!ok) return error("invalid property name");
        }
        pos_ = end + 1;
        return std::string(c == 'p' ? "[\\p{" : "[\\P{") + std::string(name) + "}]";
      }
      default: return std::string();
    }
  }

  // A single-character escape after '\'. `in_class` also allows \b (backspace), \- and
  // the class-reserved punctuators.
  Status character_escape(char32_t& out, bool in_class) {
    if (at_end()) return error("'\\' at the end");
    const char32_t c = take();
    switch (c) {
      case 'f': out = 0x0C; return {};
      case 'n': out = 0x0A; return {};
      case 'r': out = 0x0D; return {};
      case 't': out = 0x09; return {};
      case 'v': out = 0x0B; return {};
      case 'c': {
        const char32_t letter = at_end() ? 0 : peek();
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return error("invalid escape");
        take();
        // Control letters map by their low five bits: 'J' (74) and 'j' (106) both give 10.
        out = letter % 32;
        return {};
      }
      case '0':
        // "\0" is NUL only when no digit follows; "\01" is rejected.
        if (!at_end() && peek() >= '0' && peek() <= '9') return error("invalid decimal escape");
        out = 0;
        return {};
      case 'x': {
        // Exactly two hex digits are required; "\x4" fails.
        if (at_end() || !is_hex(peek()) || !is_hex(peek(1))) return error("invalid escape");
        out = hex_value(take()) * 16;
        out += hex_value(take());
        return {};
      }
      case 'u': return unicode_escape(out);
      default: break;
    }
    if (is_syntax_character(c)) {
      out = c;
      return {};
    }
    if (in_class) {
      if (c == 'b') {
        out = 0x08;
        return {};
      }
      // Inside a class, these punctuators and '-' may be escaped to stand for themselves.
      if (c < 0x80 && std::string_view("&-!#%,:;<=>@`~").find(static_cast<char>(c)) != std::string_view::npos) {
        out = c;
        return {};
      }
    }
    return error("invalid escape");
  }

  Status unicode_escape(char32_t& out) {
    if (take_if('{')) {
      uint64_t value = 0;
      size_t digits = 0;
      while (!at_end() && is_hex(peek())) {
        // Clamping at 0x110000 stops overflow, and the check below then rejects the value.
        value = std::min<uint64_t>(value * 16 + hex_value(take()), 0x110000);
        ++digits;
      }
      if (digits == 0 || value > 0x10FFFF || !take_if('}')) return error("invalid Unicode escape");
      out = static_cast<char32_t>(value);
      return {};
    }
    auto four = [this](char32_t& value) {
      for (size_t i = 0; i < 4; ++i) {
        if (!is_hex(peek(i))) return false;
      }
      value = 0;
      for (size_t i = 0; i < 4; ++i) value = value * 16 + hex_value(take());
      return true;
    };
    if (!four(out)) return error("invalid Unicode escape");
    // A surrogate pair written as two escapes is one code point.
    if (out >= 0xD800 && out <= 0xDBFF && src_.substr(pos_, 2) == "\\u") {
      const size_t saved = pos_;
      pos_ += 2;
      char32_t trail = 0;
      if (four(trail) && trail >= 0xDC00 && trail <= 0xDFFF) {
        out = 0x10000 + ((out - 0xD800) << 10) + (trail - 0xDC00);
      } else {
        pos_ = saved;
      }
    }
    return {};
  }

  // ---- classes (Unicode-sets mode) ----
  // After '['; returns an ICU set.
  Result<std::string> character_class() {
    // depth_ is shared with groups, so nested classes and groups count against one bound.
    if (++depth_ > kMaxNesting) return error("character classes nested too deeply");
    auto result = character_class_body();
    --depth_;
    return result;
  }

  Result<std::string> character_class_body() {
    // A class is either a union of items or a chain of one operator. "[a&&b&&c]" builds
    // "[[[a]&&[b]]&&[c]]" as a single item.
    const bool negate = take_if('^');
    std::vector<ClassItem> items;
    enum class Kind { unknown, union_, intersection, subtraction } kind = Kind::unknown;
    std::string combined;
    bool first = true;
    for (;;) {
      if (at_end()) return error("unterminated character class");
      if (take_if(']')) break;
      if (src_.substr(pos_, 2) == "&&" || src_.substr(pos_, 2) == "--") {
        const Kind op = src_[pos_] == '&' ? Kind::intersection : Kind::subtraction;
        // Fails for an operator at the start, for mixing "&&" with "--", and after two or more
        // plain items, as in "[ab&&c]".
        if (first || (kind != Kind::unknown && kind != op) || items.size() != 1) return error("invalid set operation");
        pos_ += 2;
        kind = op;
        combined = "[" + item_set(items[0]);
        items.clear();
        auto operand = class_operand();
        if (!operand) return fail(operand.error());
        combined += (op == Kind::intersection ? "&&" : "--") + item_set(operand.value()) + "]";
        items.push_back(ClassItem{combined, 0, false});
        continue;
      }
      // After an operator, another operand needs another operator first: "[a&&bc]" fails at "c".
      if (kind == Kind::intersection || kind == Kind::subtraction) return error("invalid set operation");
      auto operand = class_operand();
      if (!operand) return fail(operand.error());
      first = false;
      ClassItem item = std::move(operand.value());
      // A range needs single code points on both sides, and "--" is subtraction rather than a
      // range.
      if (item.is_single && src_.substr(pos_, 1) == "-" && src_.substr(pos_, 2) != "--") {
        ++pos_;
        auto upper = class_operand();
        if (!upper) return fail(upper.error());
        if (!upper.value().is_single) return error("invalid character class range");
        if (upper.value().code_point < item.code_point) return error("range out of order in character class");
        item.set = literal(item.code_point) + "-" + literal(upper.value().code_point);
        item.is_single = false;
      }
      if (kind == Kind::unknown && !items.empty()) kind = Kind::union_;
      items.push_back(std::move(item));
    }
    std::string body;
    if (items.empty()) {
      body = std::string(kEmptySet);
    } else if (items.size() == 1 && !items[0].is_single && items[0].set.front() == '[') {
      body = items[0].set;
    } else {
      body = "[";
      for (const ClassItem& item : items) body += item.is_single ? literal(item.code_point) : item.set;
      body += "]";
    }
    if (!negate) return body;
    // "[^]" becomes the set of all code points, because negating kEmptySet textually would give a
    // double negation.
    return body == kEmptySet ? std::string(kAnySet) : "[^" + body + "]";
  }

  // Each operand of "&&" or "--" is bracketed, so ICU applies the operator to whole sets.
  static std::string item_set(const ClassItem& item) {
    if (item.is_single) return "[" + literal(item.code_point) + "]";
    if (item.set.front() == '[') return item.set;
    return "[" + item.set + "]";
  }

  // One operand inside a class: a nested class, an escape, or a character.
  Result<ClassItem> class_operand() {
    if (at_end()) return error("unterminated character class");
    const char32_t c = peek();
    if (c == '[') {
      take();
      auto nested = character_class();
      if (!nested) return fail(nested.error());
      return ClassItem{nested.value(), 0, false};
    }
    if (c == '\\') {
      take();
      if (take_if("q{")) return string_alternatives();
      auto set = class_escape();
      if (!set) return fail(set.error());
      if (!set.value().empty()) return ClassItem{set.value(), 0, false};
      char32_t code_point = 0;
      if (Status s = character_escape(code_point, true); !s) return fail(s.error());
      return ClassItem{"", code_point, true};
    }
    // These characters must be escaped inside a class in this mode.
    if (c < 0x80 && std::string_view("()[]{}/-|").find(static_cast<char>(c)) != std::string_view::npos) {
      return error("character needs escaping in a character class");
    }
    const char32_t following = peek(1);
    // Doubled punctuators such as "!!" are reserved; "&&" and "--" were already taken as
    // operators.
    if (c == following && c < 0x80 &&
        std::string_view("&!#$%*+,.:;<=>?@^`~").find(static_cast<char>(c)) != std::string_view::npos) {
      return error("reserved double punctuator in a character class");
    }
    take();
    return ClassItem{"", c, true};
  }

  // \q{a|b|c}: only single code points are supported (strings cannot be class members in
  // the engine).
  Result<ClassItem> string_alternatives() {
    std::string set = "[";
    for (;;) {
      if (at_end()) return error("unterminated \\q{...}");
      if (take_if('}')) break;
      // Empty alternatives are skipped, so "\q{a||b}" equals "\q{a|b}".
      if (take_if('|')) continue;
      char32_t code_point = 0;
      if (peek() == '\\') {
        take();
        if (Status s = character_escape(code_point, true); !s) return fail(s.error());
      } else {
        code_point = take();
      }
      if (!at_end() && peek() != '|' && peek() != '}') return error("strings in a character class are not supported");
      set += literal(code_point);
    }
    if (set == "[") return ClassItem{std::string(kEmptySet), 0, false};
    return ClassItem{set + "]", 0, false};
  }

  // Nesting is parsed recursively; a bound keeps hostile patterns from exhausting the stack.
  static constexpr int kMaxNesting = 100;

  std::string_view src_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string out_;
  // Both are filled by prescan. names_ maps each group name to its capture group number.
  uint64_t group_count_ = 0;
  std::map<std::string, uint64_t> names_;
};

}  // namespace

Result<std::string> translate_regexp(std::string_view source) { return Translator(source).run(); }

}  // namespace zunri::support::url_pattern_detail
