// The URL record's serialization, origin and script-facing getters.

#include "support/url.h"

namespace zunri::support {
namespace {

void append_path(std::string& out, const Url& url) {
  // An opaque path is copied as stored; otherwise each segment gets a leading '/', so an empty
  // segment list adds nothing and ["a", ""] gives "/a/".
  if (url.opaque_path) {
    out += *url.opaque_path;
    return;
  }
  for (const std::string& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  // Switching on the length first limits the string comparisons to names of that size.
  switch (scheme.size()) {
    case 2:
      return scheme == "ws";
    case 3:
      return scheme == "wss" || scheme == "ftp";
    case 4:
      return scheme == "http" || scheme == "file";
    case 5:
      return scheme == "https";
    default:
      return false;
  }
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

bool Url::cannot_have_username_password_port() const {
  // True with no host, with an empty host, and for every file: URL whatever its host.
  return !host || host->kind == Host::Kind::empty || scheme == "file";
}

std::string Url::href(bool exclude_fragment) const {
  std::string out;
  // An estimate of the final length for a single allocation; if it falls short, the string simply
  // grows.
  size_t size = scheme.size() + 1 + username.size() + password.size() + 8 + (host ? host->text.size() : 0) +
                (query ? query->size() + 1 : 0) + (fragment ? fragment->size() + 1 : 0);
  for (const auto& segment : path) size += segment.size() + 1;
  if (opaque_path) size += opaque_path->size();
  out.reserve(size);

  out += scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      // The password needs a ':' only when it is present; '@' follows whenever either credential
      // is non-empty.
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += host->text;
    if (port) {
      out.push_back(':');
      // std::to_string writes the port in decimal without leading zeros.
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Without this, "web+demo:/.//not-a-host/" would read back with a host.
    out += "/.";
  }
  append_path(out, *this);
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (!exclude_fragment && fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob: URL has the origin of the http(s) URL it was made from.
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    // A missing host gives an empty host part; the port appears only when one is stored.
    std::string out = scheme + "://" + (host ? host->text : std::string());
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string Url::protocol() const {
  return scheme + ":";
}

std::string Url::host_and_port() const {
  if (!host) return "";
  if (!port) return host->text;
  return host->text + ":" + std::to_string(*port);
}

std::string Url::hostname() const {
  return host ? host->text : std::string();
}

std::string Url::port_text() const {
  return port ? std::to_string(*port) : std::string();
}

std::string Url::pathname() const {
  std::string out;
  append_path(out, *this);
  return out;
}

std::string Url::search() const {
  // An empty query gives "" here, though href still writes a bare '?'.
  return query && !query->empty() ? "?" + *query : std::string();
}

std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

}  // namespace zunri::support
