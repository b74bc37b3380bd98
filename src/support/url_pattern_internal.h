#pragma once
// The pieces of URL pattern compilation, shared by the url_pattern*.cpp files only.
// All text is UTF-8 that the public entry points have already made valid; positions are
// byte offsets into it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "support/url_pattern.h"

namespace zunri::support::url_pattern_detail {

// ---- UTF-8 helpers ----------------------------------------------------------------------

// Replaces every ill-formed sequence by U+FFFD.
std::string make_valid_utf8(std::string_view text);
// Decodes the code point at `pos` of valid UTF-8 and advances `pos` past it.
char32_t next_code_point(std::string_view text, size_t& pos);
void append_code_point(std::string& out, char32_t c);

// ---- Tokenizer --------------------------------------------------------------------------

enum class TokenType { open, close, regexp, name, character, escaped_char, other_modifier, asterisk, end, invalid_char };

struct Token {
  TokenType type = TokenType::end;
  size_t index = 0;   // where the token starts in the input
  std::string value;  // the text the token stands for (without ':' '(' ')' '\')
};

enum class TokenizePolicy { strict, lenient };

// Strict tokenizing fails on a stray '\', an empty name or a malformed "(...)"; lenient
// tokenizing turns those into invalid-char tokens instead.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// A code point that may start (`first`) or continue a group name.
bool is_valid_name_code_point(char32_t c, bool first);

// ---- Pattern strings and parts ----------------------------------------------------------

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text, or the regular expression of a regexp part
  PartModifier modifier = PartModifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

// Canonicalizes fixed text of a component; fails when the text is not valid there.
using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                               EncodingCallback encode);
// The normalized pattern text the parts stand for.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);
std::string segment_wildcard_regexp(const PatternOptions& options);
inline constexpr std::string_view kFullWildcardRegexp = ".*";
std::string_view modifier_text(PartModifier modifier);

// ---- Regular expressions ----------------------------------------------------------------

struct RegexpSource {
  std::string text;                      // script regular expression syntax
  std::vector<std::string> group_names;  // the name of capture group i + 1
  // Per group: true for a group made optional as a whole ("(.*)?"). Script never lets an
  // optional group take part with an empty match (it counts as not taking part); the
  // engine does, so an empty capture of such a group is reported as not taking part.
  std::vector<bool> empty_means_absent;
};

RegexpSource generate_regexp(const std::vector<Part>& parts, const PatternOptions& options);

// A compiled expression (script syntax, Unicode-sets mode) matched over whole inputs.
class Regexp {
 public:
  static Result<std::unique_ptr<Regexp>> compile(std::string_view source, bool ignore_case);
  ~Regexp();
  Regexp(const Regexp&) = delete;
  Regexp& operator=(const Regexp&) = delete;

  // nullopt: no match. Otherwise one entry per capture group (nullopt: did not take part).
  Result<std::optional<std::vector<std::optional<std::string>>>> exec(std::string_view input) const;

  struct Engine;

 private:
  explicit Regexp(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
};

// Translates an expression in script syntax (Unicode-sets mode) into the syntax of the
// regular-expression engine; fails on what script would reject or the engine cannot do.
Result<std::string> translate_regexp(std::string_view source);

// ---- Components -------------------------------------------------------------------------

struct Component {
  // Components that need no expression: "*" (anything, one group), "/*" (a prefix, then
  // anything as the group; without ignore-case) and plain text without ignore-case (the
  // text itself). The service patterns consist mostly of these.
  enum class Shortcut { none, anything, prefix_then_anything, exact_text };
  Shortcut shortcut = Shortcut::none;
  std::string exact_text;  // the text, or the prefix
  std::string pattern_string;
  std::unique_ptr<Regexp> regexp;  // unless there is a shortcut
  std::vector<std::string> group_names;
  std::vector<bool> empty_means_absent;  // see RegexpSource
  bool has_regexp_groups = false;
};

Result<Component> compile_component(std::string_view input, EncodingCallback encode, const PatternOptions& options);
// nullopt: no match. Otherwise one entry per group of the component (nullopt: took no part).
Result<std::optional<std::vector<std::optional<std::string>>>> match_component(const Component& component,
                                                                               std::string_view input);
// True when the protocol component matches one of the special schemes.
bool protocol_component_matches_special_scheme(const Component& protocol);

// ---- Canonicalization of component text -------------------------------------------------

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_port_for(std::string_view value, std::string_view protocol);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

// ---- Constructor strings and dictionaries -----------------------------------------------

// Splits "https://example.com/:id?*" into components (pattern text, not canonicalized).
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

enum class InitKind { pattern, url };
// Fills in components from the base URL and canonicalizes (kind url) or escapes (kind
// pattern) the given ones. `defaults` holds the starting value of each component.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitKind kind, const UrlPatternInit& defaults);

}  // namespace zunri::support::url_pattern_detail
