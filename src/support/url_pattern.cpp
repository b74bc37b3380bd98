// URL patterns: compiling the eight components and matching URLs against them.

#include "support/url_pattern.h"

#include <array>

#include "support/url.h"
#include "support/url_pattern_internal.h"

namespace zunri::support {

using namespace url_pattern_detail;

// create() fills this once and hands it over through a shared_ptr, so copies of a UrlPattern share
// one set of compiled components.
struct UrlPattern::Compiled {
  Component protocol;
  Component username;
  Component password;
  Component hostname;
  Component port;
  Component pathname;
  Component search;
  Component hash;
};

namespace url_pattern_detail {

// Parses the pattern into parts, then derives both the regexp source and the normalized pattern
// string from those parts. Simple part lists get a shortcut and no regexp at all. Text shortcuts
// compare bytes exactly, so they are skipped when ignore_case is set.
Result<Component> compile_component(std::string_view input, EncodingCallback encode, const PatternOptions& options) {
  auto parts_or = parse_pattern_string(input, options, encode);
  if (!parts_or) return fail(parts_or.error());
  const std::vector<Part>& parts = parts_or.value();
  RegexpSource source = generate_regexp(parts, options);
  Component component;
  component.pattern_string = generate_pattern_string(parts, options);
  component.group_names = std::move(source.group_names);
  component.empty_means_absent = std::move(source.empty_means_absent);
  for (const Part& part : parts) {
    // Any regexp part marks the component; has_regexp_groups() reads this flag.
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
  }
  const bool one_wildcard = parts.size() == 1 && parts[0].type == PartType::full_wildcard &&
                            parts[0].modifier == PartModifier::none && parts[0].suffix.empty();
  // A lone plain wildcard with no prefix matches anything, even with ignore_case. If it has a
  // prefix, e.g. "/", inputs must start with that text, and the rest is captured.
  if (one_wildcard && parts[0].prefix.empty()) {
    component.shortcut = Component::Shortcut::anything;
  } else if (one_wildcard && !options.ignore_case) {
    component.shortcut = Component::Shortcut::prefix_then_anything;
    component.exact_text = parts[0].prefix;
  } else if (parts.empty() && !options.ignore_case) {
    // No parts means only the empty input matches, with exact_text left at its default.
    component.shortcut = Component::Shortcut::exact_text;
  } else if (parts.size() == 1 && parts[0].type == PartType::fixed_text && parts[0].modifier == PartModifier::none &&
             !options.ignore_case) {
    component.shortcut = Component::Shortcut::exact_text;
    component.exact_text = parts[0].value;
  } else {
    auto regexp = Regexp::compile(source.text, options.ignore_case);
    if (!regexp) return fail(regexp.error());
    component.regexp = std::move(regexp.value());
  }
  return component;
}

Result<std::optional<std::vector<std::optional<std::string>>>> match_component(const Component& component,
                                                                               std::string_view input) {
  using Groups = std::vector<std::optional<std::string>>;
  switch (component.shortcut) {
    // Each shortcut yields the same group list a regexp would: one group for a wildcard, none for
    // fixed text.
    case Component::Shortcut::anything: return std::optional<Groups>(Groups{std::string(input)});
    case Component::Shortcut::prefix_then_anything:
      if (input.substr(0, component.exact_text.size()) != component.exact_text) return std::optional<Groups>();
      return std::optional<Groups>(Groups{std::string(input.substr(component.exact_text.size()))});
    case Component::Shortcut::exact_text:
      if (input != component.exact_text) return std::optional<Groups>();
      return std::optional<Groups>(Groups{});
    case Component::Shortcut::none: break;
  }
  auto match = component.regexp->exec(input);
  // An error or a non-match is returned as is.
  if (!match || !match.value()) return match;
  Groups& groups = *match.value();
  // Captures flagged in empty_means_absent turn from empty strings into nullopt. Indexes beyond
  // the shorter of the two lists are left alone.
  for (size_t i = 0; i < groups.size() && i < component.empty_means_absent.size(); ++i) {
    if (component.empty_means_absent[i] && groups[i] && groups[i]->empty()) groups[i].reset();
  }
  return match;
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    auto match = match_component(protocol, scheme);
    // A scheme whose match errors is treated as not matching.
    if (match && match.value()) return true;
  }
  return false;
}

}  // namespace url_pattern_detail

namespace {

UrlPatternInit valid_utf8(const UrlPatternInit& init) {
  UrlPatternInit out;
  auto copy = [](const std::optional<std::string>& from, std::optional<std::string>& to) {
    // Only fields that are set are copied; unset fields stay unset rather than becoming empty.
    if (from) to = make_valid_utf8(*from);
  };
  copy(init.protocol, out.protocol);
  copy(init.username, out.username);
  copy(init.password, out.password);
  copy(init.hostname, out.hostname);
  copy(init.port, out.port);
  copy(init.pathname, out.pathname);
  copy(init.search, out.search);
  copy(init.hash, out.hash);
  copy(init.base_url, out.base_url);
  return out;
}

// True when a hostname pattern is an IPv6 address: its ':' are then not name prefixes
// to escape but address separators.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  // For example, "[::1]", "{[" and "\[" all start an IPv6 pattern.
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// nullopt when the component does not match.
Result<std::optional<UrlPatternComponentResult>> component_result(const Component& component, const std::string& input) {
  auto match = match_component(component, input);
  if (!match) return fail(match.error());
  if (!match.value()) return std::optional<UrlPatternComponentResult>();
  UrlPatternComponentResult result;
  result.input = input;
  auto& groups = *match.value();
  // Names and captured values are paired by position; extras on either side are dropped.
  for (size_t i = 0; i < groups.size() && i < component.group_names.size(); ++i) {
    result.groups.emplace_back(component.group_names[i], std::move(groups[i]));
  }
  return std::optional<UrlPatternComponentResult>(std::move(result));
}

}  // namespace

Result<UrlPattern> UrlPattern::create(const UrlPatternInput& input, const std::optional<std::string>& base_url,
                                      UrlPatternOptions options) {
  UrlPatternInit init;
  if (const auto* text = std::get_if<std::string>(&input)) {
    const std::string valid = make_valid_utf8(*text);
    auto parsed = parse_constructor_string(valid);
    if (!parsed) return fail(parsed.error());
    init = std::move(parsed.value());
    // A constructor string without a protocol is relative, so it needs a base.
    if (!base_url && !init.protocol) return fail("a relative pattern needs a base URL");
    if (base_url) init.base_url = make_valid_utf8(*base_url);
  } else {
    if (base_url) return fail("a base URL cannot be given with a component dictionary");
    init = valid_utf8(std::get<UrlPatternInit>(input));
  }
  auto processed_or = process_init(init, InitKind::pattern, UrlPatternInit{});
  if (!processed_or) return fail(processed_or.error());
  UrlPatternInit& processed = processed_or.value();
  for (auto* field : {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
                      &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    // Every component still unset after processing becomes "*", which matches anything.
    if (!*field) *field = "*";
  }
  if (is_special_scheme(*processed.protocol)) {
    const auto port = default_port(*processed.protocol);
    // A port equal to the scheme's default becomes the empty pattern. For example, protocol
    // "https" with port "443" gives port "".
    if (port && *processed.port == std::to_string(*port)) processed.port = "";
  }

  auto compiled = std::make_shared<Compiled>();
  auto compile = [](Component& out, const std::string& text, EncodingCallback encode,
                    const PatternOptions& component_options) -> Status {
    auto component = compile_component(text, encode, component_options);
    if (!component) return fail(component.error());
    out = std::move(component.value());
    return {};
  };
  PatternOptions compile_options = default_options();
  compile_options.ignore_case = options.ignore_case;
  PatternOptions path_options = pathname_options();
  path_options.ignore_case = options.ignore_case;
  const bool ipv6 = is_ipv6_hostname_pattern(*processed.hostname);
  // All five are compiled before any status is checked; the first failure, in this order, is
  // reported. Only pathname, search and hash receive the ignore_case setting.
  std::array<Status, 5> steps = {
      compile(compiled->protocol, *processed.protocol, canonicalize_protocol, default_options()),
      compile(compiled->username, *processed.username, canonicalize_username, default_options()),
      compile(compiled->password, *processed.password, canonicalize_password, default_options()),
      compile(compiled->hostname, *processed.hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
              hostname_options()),
      compile(compiled->port, *processed.port, canonicalize_port, default_options()),
  };
  for (const Status& step : steps) {
    if (!step) return fail(step.error());
  }
  // Protocol must be compiled first. If it can match a special scheme, e.g. "http" or "*", the
  // pathname is compiled as a hierarchical path; otherwise as an opaque one.
  Status path = protocol_component_matches_special_scheme(compiled->protocol)
                    ? compile(compiled->pathname, *processed.pathname, canonicalize_pathname, path_options)
                    : compile(compiled->pathname, *processed.pathname, canonicalize_opaque_pathname, compile_options);
  if (!path) return fail(path.error());
  if (Status s = compile(compiled->search, *processed.search, canonicalize_search, compile_options); !s) {
    return fail(s.error());
  }
  if (Status s = compile(compiled->hash, *processed.hash, canonicalize_hash, compile_options); !s) {
    return fail(s.error());
  }
  return UrlPattern(std::move(compiled));
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const UrlPatternInput& input,
                                                         const std::optional<std::string>& base_url) const {
  using Matched = std::optional<UrlPatternResult>;
  UrlPatternResult result;
  UrlPatternInit values;
  if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
    if (base_url) return fail("a base URL cannot be given with a component dictionary");
    result.inputs.push_back(*init);
    // Empty strings as base values make every component present, so unset fields compare as "".
    const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
    auto applied = process_init(valid_utf8(*init), InitKind::url, empty);
    // A dictionary that fails to canonicalize is a non-match, not an error.
    if (!applied) return Matched();  // components that do not canonicalize match nothing
    values = std::move(applied.value());
  } else {
    const auto& text = std::get<std::string>(input);
    result.inputs.emplace_back(text);
    if (base_url) result.inputs.emplace_back(*base_url);
    std::optional<Url> base;
    if (base_url) {
      auto parsed = parse(*base_url);
      // A base or input that fails to parse also counts as a non-match.
      if (!parsed) return Matched();
      base = std::move(parsed.value());
    }
    auto url = parse(text, base ? &*base : nullptr);
    if (!url) return Matched();
    values.protocol = url->scheme;
    values.username = url->username;
    values.password = url->password;
    // A URL with no host or no port matches as the empty string.
    values.hostname = url->host ? url->host->text : std::string();
    values.port = url->port ? std::to_string(*url->port) : std::string();
    values.pathname = url->pathname();
    values.search = url->query.value_or(std::string());
    values.hash = url->fragment.value_or(std::string());
  }
  const Compiled& c = *compiled_;
  const std::array<std::pair<const Component*, UrlPatternComponentResult*>, 8> components = {{
      {&c.protocol, &result.protocol},
      {&c.username, &result.username},
      {&c.password, &result.password},
      {&c.hostname, &result.hostname},
      {&c.port, &result.port},
      {&c.pathname, &result.pathname},
      {&c.search, &result.search},
      {&c.hash, &result.hash},
  }};
  const std::array<const std::optional<std::string>*, 8> texts = {&values.protocol, &values.username,
                                                                   &values.password, &values.hostname,
                                                                   &values.port,     &values.pathname,
                                                                   &values.search,   &values.hash};
  // Matching stops at the first component that fails. An error from any component is returned
  // instead of a result.
  for (size_t i = 0; i < components.size(); ++i) {
    auto matched = component_result(*components[i].first, texts[i]->value_or(std::string()));
    if (!matched) return fail(matched.error());
    if (!matched.value()) return Matched();
    *components[i].second = std::move(*matched.value());
  }
  return Matched(std::move(result));
}

Result<bool> UrlPattern::test(const UrlPatternInput& input, const std::optional<std::string>& base_url) const {
  // Errors propagate; a non-match is false.
  auto result = exec(input, base_url);
  if (!result) return fail(result.error());
  return result.value().has_value();
}

// Each getter returns the normalized pattern string built from the parsed parts, not the text that
// was passed in.
const std::string& UrlPattern::protocol() const { return compiled_->protocol.pattern_string; }
const std::string& UrlPattern::username() const { return compiled_->username.pattern_string; }
const std::string& UrlPattern::password() const { return compiled_->password.pattern_string; }
const std::string& UrlPattern::hostname() const { return compiled_->hostname.pattern_string; }
const std::string& UrlPattern::port() const { return compiled_->port.pattern_string; }
const std::string& UrlPattern::pathname() const { return compiled_->pathname.pattern_string; }
const std::string& UrlPattern::search() const { return compiled_->search.pattern_string; }
const std::string& UrlPattern::hash() const { return compiled_->hash.pattern_string; }

bool UrlPattern::has_regexp_groups() const {
  const Compiled& c = *compiled_;
  // True when any of the eight components has a regexp part.
  for (const Component* component :
       {&c.protocol, &c.username, &c.password, &c.hostname, &c.port, &c.pathname, &c.search, &c.hash}) {
    if (component->has_regexp_groups) return true;
  }
  return false;
}

}  // namespace zunri::support
