// Pattern text <-> parts: fixed text, named segments (":id"), custom groups ("(\\d+)"),
// wildcards ("*"), each with an optional prefix/suffix ("{...}") and modifier.

#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {
namespace {

// A numbered group's name comes from next_numeric_name_ and so starts with a digit, while a
// ":name" group's name cannot. This test is how the printer tells the two apart. Empty text gives
// false.
bool starts_with_ascii_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// Callers pass only non-empty text; both call sites check for that first.
char32_t first_code_point(std::string_view text) {
  size_t pos = 0;
  return next_code_point(text, pos);
}

// Consumes the token list left to right. Runs of fixed text collect in pending_fixed_value_ and
// are flushed through encode_ as one fixed part just before the next group, or at a token no shape
// accepts. Each group becomes one Part in text order. run moves parts_ out, so each parser is used
// once.
class PatternParser {
 public:
  // The segment wildcard expression is computed once so that add_part can recognize an explicit
  // "(...)" with the same text and store it as a segment wildcard.
  PatternParser(std::vector<Token> tokens, const PatternOptions& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  // Each pass takes one shape: an optional character, then a name and/or a regexp or wildcard;
  // plain or escaped text; a "{...}" group; or the end token. With prefix "/", "/:id" gives one
  // part with prefix "/". For "a:id", the "a" becomes fixed text and the group gets no prefix.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // The character is consumed before it is known whether a group follows. If none does, it is
      // used as fixed text further down.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : std::string();
        // Only the option's one-code-point prefix becomes a part prefix outside braces. Any other
        // preceding character stays fixed text.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        // Flushing first keeps the parts in text order, so earlier fixed text comes before this
        // group.
        if (Status s = add_pending_fixed_value(); !s) return fail(s.error());
        // An asterisk right after a group is that group's modifier, not a new wildcard.
        const Token* modifier = try_consume_modifier();
        if (Status s = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !s) return fail(s.error());
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
      if (fixed) {
        pending_fixed_value_ += fixed->value;
        continue;
      }
      // Inside braces, the text before the group becomes the prefix as written, without being
      // compared with options_.prefix.
      if (try_consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return fail("invalid pattern: a '{' without its '}'");
        const Token* modifier = try_consume_modifier();
        if (Status s = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !s) return fail(s.error());
        continue;
      }
      // No shape matched the current token. Flush the pending text, then accept only the end
      // token; a leading "?" fails here as unexpected.
      if (Status s = add_pending_fixed_value(); !s) return fail(s.error());
      if (!try_consume(TokenType::end)) return fail("invalid pattern: unexpected '" + tokens_[index_].value + "'");
    }
    return std::move(parts_);
  }

 private:
  // The returned pointer stays valid because tokens_ is never changed after construction.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::other_modifier)) return t;
    return try_consume(TokenType::asterisk);
  }
  // A name may take a following regexp (":id(\\d+)") but not a following '*', since ":id*" means a
  // modifier. Only a group with no name can start with '*' as a full wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }
  // Collects plain and escaped characters for the prefix or suffix inside braces; stops at the
  // first other token.
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_char);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // The whole run is encoded at once, so canonicalization sees adjacent characters together.
  Status add_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return fail(encoded.error());
    pending_fixed_value_.clear();
    // Text that canonicalizes to nothing (tabs, newlines) matches nothing either; an empty
    // fixed part would only make the normalized pattern text unreadable ("**+").
    if (encoded.value().empty()) return {};
    parts_.push_back(Part{PartType::fixed_text, std::move(encoded.value()), PartModifier::none, "", "", ""});
    return {};
  }

  // Fixed parts carry an empty name. Group names are never empty, because strict tokenizing
  // rejects empty names and numbers always have digits, so only two groups can collide.
  bool is_duplicate_name(const std::string& name) const {
    for (const Part& part : parts_) {
      if (part.name == name) return true;
    }
    return false;
  }

  Status add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                  const std::string& suffix, const Token* modifier_token) {
    // "?" is optional, "*" is zero-or-more, and any other modifier token is one-or-more.
    PartModifier modifier = PartModifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = PartModifier::optional;
      else if (modifier_token->value == "*") modifier = PartModifier::zero_or_more;
      else modifier = PartModifier::one_or_more;
    }
    // "{abc}" with no group and no modifier is ordinary fixed text. It joins the pending run, so
    // "a{b}c" parses like "abc".
    if (!name_token && !regexp_or_wildcard && modifier == PartModifier::none) {
      pending_fixed_value_ += prefix;
      return {};
    }
    if (Status s = add_pending_fixed_value(); !s) return s;
    // "{abc}?" becomes its own fixed part carrying the modifier. An empty "{}?", or braces whose
    // text encodes to nothing, adds no part.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return fail(encoded.error());
      if (encoded.value().empty()) return {};
      parts_.push_back(Part{PartType::fixed_text, std::move(encoded.value()), modifier, "", "", ""});
      return {};
    }
    // No regexp token means a ":name" segment. An asterisk means ".*". Otherwise the custom
    // expression is used as written.
    std::string regexp_value;
    if (!regexp_or_wildcard) regexp_value = segment_wildcard_;
    else if (regexp_or_wildcard->type == TokenType::asterisk) regexp_value = kFullWildcardRegexp;
    else regexp_value = regexp_or_wildcard->value;

    PartType type = PartType::regexp;
    // An explicit "(.*)" and a bare "*" both end up as full_wildcard with an empty value. Likewise
    // an explicit copy of the segment expression ends up as segment_wildcard.
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else if (regexp_or_wildcard) {
      name = std::to_string(next_numeric_name_++);
    }
    if (is_duplicate_name(name)) return fail("invalid pattern: the group name '" + name + "' is used twice");
    // The prefix and suffix go through encode_ on their own, even when empty, and never merge with
    // neighbouring fixed text.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return fail(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return fail(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(encoded_prefix.value()),
                          std::move(encoded_suffix.value())});
    return {};
  }

  std::vector<Token> tokens_;
  PatternOptions options_;
  EncodingCallback encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                               EncodingCallback encode) {
  // Patterns are always tokenized strictly, so malformed input fails here rather than being turned
  // into invalid-char tokens.
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return fail(tokens.error());
  return PatternParser(std::move(tokens.value()), options, encode).run();
}

// Prints each part so that parsing the text again gives the same parts. Braces or a backslash are
// added wherever adjacent text would otherwise be read as part of a group.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    // A fixed part with a modifier needs braces so that the modifier covers all of its text.
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier_text(part.modifier);
      }
      continue;
    }
    const bool custom_name = !starts_with_ascii_digit(part.name);
    // A suffix always needs braces. So does a prefix other than options.prefix, which the parser
    // only takes as a prefix outside braces when it is that one code point.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":id" followed by text starting with a name code point would absorb it into the name:
    // ":id" then "x" prints "{:id}x". A following numbered group prints "(" or "*", which would
    // read as ":id"'s regexp or modifier, so it needs braces too.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = starts_with_ascii_digit(next->name);
      }
    }
    // Printing fixed "/" followed by a prefix-less ":id" as "/:id" would parse "/" as the group's
    // prefix. Braces give "/{:id}" and keep the "/" fixed.
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() && previous->value.back() == options.prefix.back()) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    // A numbered segment wildcard has no ":name" to stand for its default expression, so the
    // expression is printed in parentheses.
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" is safe after nothing, after fixed text, after a group with a modifier, or
      // inside braces or after a prefix. After a plain group it would read as that group's
      // modifier, so "(.*)" is printed instead. A named wildcard prints ":name(.*)".
      if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcardRegexp;
        result += ")";
      }
    }
    // ":id" in braces with suffix "x" prints "{:id\\x}", so the parser does not read the name as
    // "idx".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_text(part.modifier);
  }
  return result;
}

}  // namespace zunri::support::url_pattern_detail
