// Parts -> one regular expression per component, compiled with ICU and matched against
// whole component texts.

#include <mutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {

RegexpSource generate_regexp(const std::vector<Part>& parts, const PatternOptions& options) {
  RegexpSource out;
  std::string& result = out.text;
  result = "^";
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier_text(part.modifier);
      }
      continue;
    }
    out.group_names.push_back(part.name);
    out.empty_means_absent.push_back(part.modifier == PartModifier::optional && part.prefix.empty() &&
                                     part.suffix.empty());
    std::string regexp_value = part.value;
    if (part.type == PartType::segment_wildcard) regexp_value = segment_wildcard_regexp(options);
    else if (part.type == PartType::full_wildcard) regexp_value = kFullWildcardRegexp;
    const bool single = part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result += "(" + regexp_value + ")";
        result += modifier_text(part.modifier);
      } else {
        result += "((?:" + regexp_value + ")";
        result += modifier_text(part.modifier);
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
      result += modifier_text(part.modifier);
      continue;
    }
    // A repeated part keeps its prefix and suffix between repetitions; the group captures
    // all repetitions at once.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" +
              suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) result += "?";
  }
  result += "$";
  return out;
}

struct Regexp::Engine {
  std::unique_ptr<icu::RegexPattern> pattern;
  // A matcher is costly to make (it allocates its backtracking stack), so one is kept for
  // the next call. Guarded by `mutex`; any thread may match, a concurrent caller makes its own.
  std::mutex mutex;
  std::unique_ptr<icu::RegexMatcher> spare;
};

namespace {
// A bound on backtracking, in the engine's work units (each some ten thousand steps,
// roughly a millisecond), so that a pathological expression ("***...*" is a row of nested
// repetitions) cannot stall the caller. URL-sized inputs need a tiny fraction of it.
constexpr int32_t kMatchTimeLimit = 100;
}  // namespace

Regexp::Regexp(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
Regexp::~Regexp() = default;

Result<std::unique_ptr<Regexp>> Regexp::compile(std::string_view source, bool ignore_case) {
  auto translated = translate_regexp(source);
  if (!translated) return fail(translated.error());
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  const auto text = icu::UnicodeString::fromUTF8(translated.value());
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(text, ignore_case ? UREGEX_CASE_INSENSITIVE : 0, parse_error, status));
  if (U_FAILURE(status) || !pattern) {
    return fail("invalid regular expression: " + std::string(source) + " (" + u_errorName(status) + ")");
  }
  auto engine = std::make_unique<Engine>();
  engine->pattern = std::move(pattern);
  return std::unique_ptr<Regexp>(new Regexp(std::move(engine)));
}

Result<std::optional<std::vector<std::optional<std::string>>>> Regexp::exec(std::string_view input) const {
  using Groups = std::vector<std::optional<std::string>>;
  UErrorCode status = U_ZERO_ERROR;
  const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<int32_t>(input.size())));
  std::unique_ptr<icu::RegexMatcher> matcher;
  {
    std::lock_guard<std::mutex> lock(engine_->mutex);
    matcher = std::move(engine_->spare);
  }
  if (matcher) {
    matcher->reset(text);
  } else {
    matcher.reset(engine_->pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return fail(std::string("regular expression engine: ") + u_errorName(status));
    matcher->setTimeLimit(kMatchTimeLimit, status);
  }
  // Hands the matcher back for the next call, whatever way this one ends.
  struct ReturnSpare {
    Engine& engine;
    std::unique_ptr<icu::RegexMatcher>& matcher;
    ~ReturnSpare() {
      // The matcher must not keep pointing at this call's text.
      static const icu::UnicodeString kNothing;
      matcher->reset(kNothing);
      std::lock_guard<std::mutex> lock(engine.mutex);
      if (!engine.spare) engine.spare = std::move(matcher);
    }
  } return_spare{*engine_, matcher};
  const bool found = matcher->lookingAt(status);
  if (U_FAILURE(status)) return fail(std::string("regular expression match failed: ") + u_errorName(status));
  if (!found) return std::optional<Groups>();
  Groups groups;
  const int32_t count = matcher->groupCount();
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t start = matcher->start(i, status);
    if (U_FAILURE(status)) return fail(std::string("regular expression match failed: ") + u_errorName(status));
    if (start < 0) {
      groups.emplace_back(std::nullopt);
      continue;
    }
    std::string value;
    matcher->group(i, status).toUTF8String(value);
    groups.emplace_back(std::move(value));
  }
  return std::optional<Groups>(std::move(groups));
}

}  // namespace zunri::support::url_pattern_detail
