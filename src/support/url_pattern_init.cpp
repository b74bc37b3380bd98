// Component dictionaries: filling in components from a base URL, and canonicalizing
// (inputs) or escaping (patterns) the given ones.

#include "support/url.h"
#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {
namespace {

// Text taken from a base URL goes through escape_pattern_string() for a pattern and is kept as-is
// for a URL input.
std::string process_base_url_string(std::string_view input, InitKind kind) {
  return kind == InitKind::pattern ? escape_pattern_string(input) : std::string(input);
}

// Besides a leading '/', a pattern also treats "\/" and "{/" as absolute, since both still begin
// with a slash once matched.
bool is_absolute_pathname(std::string_view input, InitKind kind) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (kind == InitKind::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<std::string> process_protocol(std::string_view value, InitKind kind) {
  // "https:" and "https" give the same protocol; only inputs are canonicalized, pattern text is
  // kept raw.
  if (!value.empty() && value.back() == ':') value.remove_suffix(1);
  if (kind == InitKind::pattern) return std::string(value);
  return canonicalize_protocol(value);
}

Result<std::string> process_pathname(std::string_view value, std::string_view protocol, InitKind kind) {
  if (kind == InitKind::pattern) return std::string(value);
  // An empty or special protocol gets hierarchical path rules; any other gets opaque-path rules.
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

Result<std::string> process_search(std::string_view value, InitKind kind) {
  if (!value.empty() && value.front() == '?') value.remove_prefix(1);
  if (kind == InitKind::pattern) return std::string(value);
  return canonicalize_search(value);
}

Result<std::string> process_hash(std::string_view value, InitKind kind) {
  if (!value.empty() && value.front() == '#') value.remove_prefix(1);
  if (kind == InitKind::pattern) return std::string(value);
  return canonicalize_hash(value);
}

// Sets `out` from a fallible step; returns false (with the error kept) when it failed.
bool assign(std::optional<std::string>& out, Result<std::string> value, std::string& error) {
  if (!value) {
    error = value.error();
    return false;
  }
  out = std::move(value.value());
  return true;
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitKind kind, const UrlPatternInit& defaults) {
  // Components come from defaults, then the base URL, then init, each later source overriding the
  // earlier; base_url itself is never carried into the result.
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return fail("invalid base URL '" + *init.base_url + "'");
    base_url = std::move(parsed.value());
    const Url& base = *base_url;
    // A component is taken from the base URL only when no earlier, more significant
    // component was given; username and password are never taken into a pattern.
    const bool protocol = init.protocol.has_value();
    // Each flag is true once that component or any more significant one is given: with only
    // pathname given, protocol, hostname and port come from the base while search and hash stay as
    // in defaults.
    const bool hostname = protocol || init.hostname.has_value();
    const bool port = hostname || init.port.has_value();
    const bool pathname = port || init.pathname.has_value();
    const bool search = pathname || init.search.has_value();
    const bool hash = search || init.hash.has_value();
    if (!protocol) result.protocol = process_base_url_string(base.scheme, kind);
    if (kind != InitKind::pattern && !port && !init.username) {
      result.username = process_base_url_string(base.username, kind);
    }
    // A given username also keeps the base password out, so userinfo is never half from init and
    // half from the base.
    if (kind != InitKind::pattern && !port && !init.username && !init.password) {
      result.password = process_base_url_string(base.password, kind);
    }
    if (!hostname) result.hostname = process_base_url_string(base.host ? base.host->text : std::string(), kind);
    // The port is digits only, so it needs no escaping for a pattern.
    if (!port) result.port = base.port ? std::to_string(*base.port) : std::string();
    if (!pathname) result.pathname = process_base_url_string(base.pathname(), kind);
    if (!search) result.search = process_base_url_string(base.query.value_or(std::string()), kind);
    if (!hash) result.hash = process_base_url_string(base.fragment.value_or(std::string()), kind);
  }
  std::string error;
  // Protocol is settled before port and pathname because both read result.protocol, which may come
  // from init, the base or defaults.
  if (init.protocol && !assign(result.protocol, process_protocol(*init.protocol, kind), error)) return fail(error);
  if (init.username) {
    if (kind == InitKind::pattern) result.username = *init.username;
    else if (!assign(result.username, canonicalize_username(*init.username), error)) return fail(error);
  }
  if (init.password) {
    if (kind == InitKind::pattern) result.password = *init.password;
    else if (!assign(result.password, canonicalize_password(*init.password), error)) return fail(error);
  }
  if (init.hostname) {
    if (kind == InitKind::pattern) result.hostname = *init.hostname;
    else if (!assign(result.hostname, canonicalize_hostname(*init.hostname), error)) return fail(error);
  }
  if (init.port) {
    if (kind == InitKind::pattern) {
      result.port = *init.port;
    } else if (!assign(result.port, canonicalize_port_for(*init.port, result.protocol.value_or(std::string())), error)) {
      return fail(error);
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, kind)) {
      // A relative pathname continues the base URL's directory.
      const std::string base_path = process_base_url_string(base_url->pathname(), kind);
      // For base path "/a/b/c" and pathname "d" this gives "/a/b/d"; a base path with no '/'
      // leaves the pathname unchanged.
      const size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (!assign(result.pathname, process_pathname(pathname, result.protocol.value_or(std::string()), kind), error)) {
      return fail(error);
    }
  }
  // Search and hash lose their leading '?' or '#' inside the process_ helpers, before any
  // canonicalizing.
  if (init.search && !assign(result.search, process_search(*init.search, kind), error)) return fail(error);
  if (init.hash && !assign(result.hash, process_hash(*init.hash, kind), error)) return fail(error);
  return result;
}

}  // namespace zunri::support::url_pattern_detail
