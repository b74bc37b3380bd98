// Canonical text of single URL components, as the URL parser would write them. Fixed text
// in patterns and component inputs both go through here, so that "café.com" in a pattern
// matches the "xn--caf-dma.com" of a parsed URL.

#include "support/url.h"
#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {
namespace {

// Components are canonicalized as parts of an https URL: special-scheme rules apply
// (domain hosts, '\' as a path separator), which is what patterns are mostly written for.
Url dummy_url() {
  static const Url dummy = [] {
    auto url = parse("https://dummy.invalid/");
    return url ? url.value() : Url{};
  }();
  return dummy;
}

Error invalid(std::string_view component, std::string_view value) {
  return fail("invalid " + std::string(component) + " '" + std::string(value) + "'");
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = parse(std::string(value) + "://dummy.test");
  if (!url) return invalid("protocol", value);
  return url->scheme;
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  return percent_encode(value, EncodeSet::userinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  return percent_encode(value, EncodeSet::userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  if (!basic_parse(value, url, UrlParserState::hostname)) return invalid("hostname", value);
  return url.host ? url.host->text : std::string();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value) { return canonicalize_port_for(value, ""); }

Result<std::string> canonicalize_port_for(std::string_view value, std::string_view protocol) {
  if (value.empty()) return std::string();
  // The parser stops quietly at the first non-digit; a port that does not even start with
  // one is no port at all. (Tabs and newlines are ignored, as everywhere in URLs.)
  for (char c : value) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c < '0' || c > '9') return invalid("port", value);
    break;
  }
  Url url = dummy_url();
  url.scheme = std::string(protocol);
  url.port.reset();
  if (!basic_parse(value, url, UrlParserState::port)) return invalid("port", value);
  return url.port ? std::to_string(*url.port) : std::string();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A relative pathname is canonicalized behind a throw-away first segment, so that the
  // parser neither adds a leading '/' nor resolves a leading "." against nothing.
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url url = dummy_url();
  url.path.clear();
  if (!basic_parse(modified, url, UrlParserState::path_start)) return invalid("pathname", value);
  std::string result = url.pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.opaque_path = std::string();
  if (!basic_parse(value, url, UrlParserState::opaque_path)) return invalid("pathname", value);
  return url.pathname();
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.query = std::string();
  if (!basic_parse(value, url, UrlParserState::query)) return invalid("search", value);
  return url.query.value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.fragment = std::string();
  if (!basic_parse(value, url, UrlParserState::fragment)) return invalid("hash", value);
  return url.fragment.value_or(std::string());
}

}  // namespace zunri::support::url_pattern_detail
