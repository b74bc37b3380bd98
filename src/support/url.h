#pragma once
// URLs as browsers parse them: the URL record, the basic URL parser (with state overrides,
// which URL patterns use to canonicalize single components), and serialization with the
// getters script sees (protocol, host, hostname, port, pathname, search, hash, origin).
// Namespace zunri::support. Input is UTF-8; invalid UTF-8 is read as U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/percent_encoding.h"
#include "support/result.h"
#include "support/url_host.h"

namespace zunri::support {

struct Url {
  std::string scheme;    // lower case, without ':'
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<Host> host;
  std::optional<uint16_t> port;  // never the scheme's default port
  // The path is either a list of segments (most URLs) or, for URLs such as "mailto:x" or
  // "data:...", one opaque string. When `opaque_path` is set, `path` is unused.
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  bool has_opaque_path() const { return opaque_path.has_value(); }
  bool is_special() const;
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  bool cannot_have_username_password_port() const;

  // The whole URL as text; `exclude_fragment` drops "#...".
  std::string href(bool exclude_fragment = false) const;
  // "https://example.com:8443", or "null" for opaque origins (anything but http(s), ws(s),
  // ftp, and blob: URLs whose path is such a URL).
  std::string origin() const;

  // The getters of script's URL object (the fields above hold the record itself).
  std::string protocol() const;       // "https:"
  std::string host_and_port() const;  // script's `host`: "example.com:8443"
  std::string hostname() const;       // "example.com", "[::1]"
  std::string port_text() const;      // script's `port`: "8443" or ""
  std::string pathname() const;       // "/a/b", or the opaque path
  std::string search() const;         // "?q" or "" (also "" when the query is empty)
  std::string hash() const;           // "#f" or "" (also "" when the fragment is empty)

  bool operator==(const Url& other) const = default;
};

// The states of the basic URL parser; a state override starts the parser in that state on
// an existing URL and changes just that component (used by setters and URL patterns).
enum class UrlParserState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_host,
  file_slash,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Parses `input` (against `base`, when given) into a URL. Fails where a browser's
// `new URL(input, base)` would throw.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
Result<Url> parse(std::string_view input, std::string_view base);

// The basic URL parser with a state override: changes `url` in place starting from
// `state_override`. Fails where the input is not acceptable for that component; some
// inputs leave `url` unchanged without failing (e.g. a scheme change between special and
// non-special). Leading/trailing C0 controls and spaces are not stripped in this mode;
// tabs and newlines are removed.
Status basic_parse(std::string_view input, Url& url, UrlParserState state_override,
                   const Url* base = nullptr);

// "http", "https", "ws", "wss", "ftp", "file".
bool is_special_scheme(std::string_view scheme);
// 80 for http/ws, 443 for https/wss, 21 for ftp; none otherwise.
std::optional<uint16_t> default_port(std::string_view scheme);

}  // namespace zunri::support
