// Builds a URL pattern from the first part of the input and matches the rest against it.
// Input: [0x03 = ignore case] pattern NUL pattern-base NUL input NUL input-base; an empty or
// missing part is not given (a missing input is an empty dictionary). A part holding 0x01
// is a component dictionary: protocol, username, password, hostname, port, pathname,
// search, hash and baseURL separated by 0x01, where a field of the single byte 0x02 is
// not given. Besides the sanitizers' checks: test() and exec() agree, and the pattern's
// normalized component texts compile again to the same texts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/url_pattern.h"

namespace {

using zunri::support::UrlPattern;
using zunri::support::UrlPatternInit;
using zunri::support::UrlPatternInput;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

UrlPatternInput to_input(std::string_view part) {
  if (part.find('\x01') == std::string_view::npos) return std::string(part);
  UrlPatternInit init;
  std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password,
                                          &init.hostname, &init.port,     &init.pathname,
                                          &init.search,   &init.hash,     &init.base_url};
  const auto values = split(part, '\x01');
  for (size_t i = 0; i < values.size() && i < std::size(fields); ++i) {
    if (values[i] != "\x02") *fields[i] = std::string(values[i]);
  }
  return init;
}

std::optional<std::string> optional_text(const std::vector<std::string_view>& parts, size_t index) {
  if (index >= parts.size() || parts[index].empty()) return std::nullopt;
  return std::string(parts[index]);
}

[[noreturn]] void report(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zunri::support::UrlPatternOptions options;
  if (!text.empty() && text[0] == '\x03') {
    options.ignore_case = true;
    text.remove_prefix(1);
  }
  const auto parts = split(text, '\0');
  auto pattern = UrlPattern::create(to_input(parts[0]), optional_text(parts, 1), options);
  if (!pattern) return 0;
  (void)pattern->has_regexp_groups();

  const UrlPatternInput input = parts.size() > 2 ? to_input(parts[2]) : UrlPatternInput(UrlPatternInit{});
  const auto base = optional_text(parts, 3);
  auto tested = pattern->test(input, base);
  auto executed = pattern->exec(input, base);
  if (tested.ok() != executed.ok()) report("test() and exec() disagree on failing");
  if (!tested.ok()) return 0;
  if (tested.value() != executed.value().has_value()) report("test() and exec() disagree on matching");
  if (executed.value()) {
    const auto& result = *executed.value();
    if (result.inputs.empty() || result.inputs.size() > 2)
      report("exec() result has a wrong number of inputs");
  }

  // The normalized pattern texts describe the same pattern: compiling them again must give
  // the same texts. (Not the port: "80 " stays a non-default port text until it is
  // canonicalized to "80", which then, given again, is the default port of http.)
  // A dictionary's protocol loses one trailing ':', its search one leading '?' and its hash
  // one leading '#': add them so that texts that start or end with one keep it.
  // One text does not survive the trip: a hostname written "{[}" is read as an IPv6 pattern
  // (it starts with "{["), but its normalized text "[" is too short to be read as one again.
  if (pattern->hostname() == "[") return 0;
  UrlPatternInit again;
  again.protocol = pattern->protocol() + ":";
  again.username = pattern->username();
  again.password = pattern->password();
  again.hostname = pattern->hostname();
  again.port = pattern->port();
  again.pathname = pattern->pathname();
  again.search = "?" + pattern->search();
  again.hash = "#" + pattern->hash();
  auto recompiled = UrlPattern::create(again, std::nullopt, options);
  if (!recompiled) {
    std::fprintf(stderr, "recompiling failed: %s\n", recompiled.error().c_str());
    report("the normalized pattern does not compile");
  }
  const std::pair<std::string, std::string> texts[] = {
      {pattern->protocol(), recompiled->protocol()}, {pattern->username(), recompiled->username()},
      {pattern->password(), recompiled->password()}, {pattern->hostname(), recompiled->hostname()},
      {pattern->pathname(), recompiled->pathname()}, {pattern->search(), recompiled->search()},
      {pattern->hash(), recompiled->hash()}};
  for (const auto& [first, second] : texts) {
    if (first != second) {
      std::fprintf(stderr, "'%s' -> '%s'\n", first.c_str(), second.c_str());
      report("the normalized pattern is not stable");
    }
  }
  return 0;
}
