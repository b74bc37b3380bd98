// Parses arbitrary bytes as a URL, alone, against fixed bases, and against a base taken from
// the input (the part after the first NUL byte), then checks that serializing is stable:
// parsing href() again must give the same href(). Also runs each state override on the result.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/url.h"

namespace {

using zunri::support::Url;
using zunri::support::UrlParserState;

const Url& fixed_base(size_t index) {
  static const Url bases[] = {
      *zunri::support::parse("https://user:pass@example.com:8080/a/b/c?q=1#frag"),
      *zunri::support::parse("file:///C:/dir/file.txt"),
      *zunri::support::parse("sc://host/dir/file"),
      *zunri::support::parse("data:text/plain,opaque"),
  };
  return bases[index];
}

[[noreturn]] void report(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(first.size()),
               first.data(), static_cast<int>(second.size()), second.data());
  std::abort();
}

void check_round_trip(const Url& url) {
  const std::string href = url.href();
  auto again = zunri::support::parse(href);
  if (!again) report("href does not parse again", href, again.error());
  if (again->href() != href) report("href changes when parsed again", href, again->href());
  // The getters must hold together with the record.
  (void)url.origin();
  (void)url.host_and_port();
  (void)url.search();
  (void)url.hash();
}

void parse_and_check(std::string_view input, const Url* base) {
  auto url = zunri::support::parse(input, base);
  if (url) check_round_trip(*url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  parse_and_check(bytes, nullptr);
  for (size_t i = 0; i < 4; ++i) parse_and_check(bytes, &fixed_base(i));

  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    auto base = zunri::support::parse(bytes.substr(nul + 1));
    if (base) parse_and_check(bytes.substr(0, nul), &*base);
  }

  // Setting one component on a parsed URL must not break it either (only the states a
  // component can be set from; the others need the parser's running context).
  static constexpr UrlParserState kOverrides[] = {
      UrlParserState::scheme_start, UrlParserState::host,  UrlParserState::hostname,
      UrlParserState::port,         UrlParserState::query, UrlParserState::fragment,
  };
  for (UrlParserState state : kOverrides) {
    Url url = fixed_base(0);
    if (state == UrlParserState::query) url.query = std::string();
    if (state == UrlParserState::fragment) url.fragment = std::string();
    if (zunri::support::basic_parse(bytes, url, state).ok()) (void)url.href();
  }
  return 0;
}
