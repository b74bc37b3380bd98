// Splits pattern text into tokens: names (":id"), groups ("(...)"), braces, modifiers,
// escaped and plain characters.

#include <unicode/uchar.h>

#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {

// '$' and '_' are accepted anywhere; otherwise the first character must have Unicode ID_Start and
// later ones ID_Continue or be U+200C/U+200D, so ":1a" has no name because '1' is not ID_Start.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  // Each step reads the code point at `index_` and either fails or emits a token that moves
  // `index_` forward; the list always closes with an empty `end` token at the input's end.
  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_next(index_);
      Status step = step_one();
      if (!step) return fail(step.error());
    }
    add_token(TokenType::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  void next() { code_point_ = next_code_point(input_, next_index_); }
  void seek_and_next(size_t at) {
    next_index_ = at;
    next();
  }

  // Every token records `index_` as its position, then `index_` jumps to `next_position`; the
  // value may be a sub-span, e.g. a name token's value excludes its ':'.
  void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_default_length(TokenType type, size_t next_position, size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_default(TokenType type) { add_token_default_length(type, next_index_, index_); }

  // Strict policy fails the whole tokenization; lenient policy instead emits an invalid_char token
  // and resumes after it, e.g. a ':' without a name becomes an invalid_char ":" and scanning
  // continues at the next character.
  Status tokenizing_error(size_t next_position, size_t value_position, const char* what) {
    if (policy_ == TokenizePolicy::strict) return fail(std::string("invalid pattern: ") + what);
    add_token_default_length(TokenType::invalid_char, next_position, value_position);
    return {};
  }

  Status step_one() {
    switch (code_point_) {
      case '*': add_token_default(TokenType::asterisk); return {};
      case '+':
      case '?': add_token_default(TokenType::other_modifier); return {};
      case '{': add_token_default(TokenType::open); return {};
      case '}': add_token_default(TokenType::close); return {};
      case '\\': {
        if (index_ == input_.size() - 1) return tokenizing_error(next_index_, index_, "'\\' at the end");
        // The token's value is the escaped character alone, without the backslash, while its
        // position is the backslash's.
        size_t escaped_index = next_index_;
        next();
        add_token(TokenType::escaped_char, next_index_, escaped_index, next_index_ - escaped_index);
        return {};
      }
      case ':': return name();
      case '(': return regexp();
      default: add_token_default(TokenType::character); return {};
    }
  }

  // Consumes name characters after the ':' until the first invalid one, which is left for the next
  // step; e.g. ":id/x" gives name "id" and resumes at '/'.
  Status name() {
    size_t position = next_index_;
    const size_t start = position;
    while (position < input_.size()) {
      seek_and_next(position);
      if (!is_valid_name_code_point(code_point_, position == start)) break;
      position = next_index_;
    }
    if (position <= start) return tokenizing_error(start, index_, "a ':' without a name");
    add_token_default_length(TokenType::name, position, start);
    return {};
  }

  // Scans to the ')' that closes the group, tracking nesting in `depth`; inner groups must start
  // "(?" so only the outer one captures, and an escape skips the next character so "\)" does not
  // close it.
  Status regexp() {
    int depth = 1;
    size_t position = next_index_;
    const size_t start = position;
    while (position < input_.size()) {
      seek_and_next(position);
      if (code_point_ >= 0x80) return tokenizing_error(start, index_, "non-ASCII text in a regular expression group");
      if (position == start && code_point_ == '?') return tokenizing_error(start, index_, "a group starting with '?'");
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) return tokenizing_error(start, index_, "'\\' at the end of a group");
        next();
        if (code_point_ >= 0x80) return tokenizing_error(start, index_, "non-ASCII text in a regular expression group");
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        --depth;
        if (depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == input_.size() - 1) return tokenizing_error(start, index_, "an unclosed group");
        size_t temporary = next_index_;
        next();
        if (code_point_ != '?') return tokenizing_error(start, index_, "a capturing group inside a group");
        // Rewinds so the '?' after '(' is read again as an ordinary group character.
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (depth != 0) return tokenizing_error(start, index_, "an unclosed group");
    // Excludes the closing ')': for "(a)" start is 1, position ends at 3, so the length is 1.
    const size_t length = position - start - 1;
    if (length == 0) return tokenizing_error(start, index_, "an empty group");
    add_token(TokenType::regexp, position, start, length);
    return {};
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace zunri::support::url_pattern_detail
