/*
 * Turns app.json and the build settings into a Config, stopping at the first defect with a message
 * that starts with "configuration:". Small member readers look up a key and check its JSON type,
 * pasting the dotted prefix `where` before the key in their messages. The service origin is
 * settled first and must be canonical https, because the service addresses, grant patterns and
 * updater endpoints are all built as that origin plus a configured path. Build-time macros supply
 * the origin, the updater key and the test CA file, with fallbacks when a macro is undefined.
 */
#include "app/config.h"

#include <utility>

#include "support/json_reader.h"
#include "support/url.h"

#ifndef ZUNRI_SERVICE_ORIGIN
// Used when the build defines no service origin.
#define ZUNRI_SERVICE_ORIGIN "https://localhost:8443"
#endif
#ifndef ZUNRI_UPDATER_PUBKEY
#define ZUNRI_UPDATER_PUBKEY ""
#endif
#ifndef ZUNRI_TEST_CA_FILE
#define ZUNRI_TEST_CA_FILE ""
#endif

namespace zunri::app {
namespace {

using nlohmann::json;

// The message joins prefix and key: with where "service." and key "webApp", it reads
// "configuration: missing `service.webApp`".
Result<const json*> member(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) return fail("configuration: missing `" + where + key + "`");
  return &*it;
}

Result<std::string> text_member(const json& object, const char* key, const std::string& where = "") {
  auto value = member(object, key, where);
  if (!value) return Error{value.error()};
  if (!(*value)->is_string()) return fail("configuration: `" + where + key + "` must be a string");
  return (*value)->get<std::string>();
}

Result<bool> flag_member(const json& object, const char* key, const std::string& where) {
  auto value = member(object, key, where);
  if (!value) return Error{value.error()};
  if (!(*value)->is_boolean()) return fail("configuration: `" + where + key + "` must be true or false");
  return (*value)->get<bool>();
}

Result<std::vector<std::string>> text_list_member(const json& object, const char* key,
                                                  const std::string& where) {
  auto value = member(object, key, where);
  if (!value) return Error{value.error()};
  std::vector<std::string> out;
  if (!(*value)->is_array()) return fail("configuration: `" + where + key + "` must be a list of strings");
  for (const auto& item : **value) {
    if (!item.is_string()) return fail("configuration: `" + where + key + "` must be a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<const json*> object_member(const json& object, const char* key, const std::string& where = "") {
  auto value = member(object, key, where);
  // A missing key passes its error through unchanged.
  if (!value) return value;
  if (!(*value)->is_object()) return fail("configuration: `" + where + key + "` must be an object");
  return value;
}

// origin + path, checked to be a URL that stays on the origin.
Result<std::string> service_address(const std::string& origin, const std::string& path,
                                    const std::string& name) {
  // The path must begin with exactly one '/': "", "api" and "//api" are all refused before any
  // parsing.
  if (path.empty() || path[0] != '/' || (path.size() > 1 && path[1] == '/'))
    return fail("configuration: `" + name + "` must be a path on the service origin, not `" + path + "`");
  const std::string address = origin + path;
  auto url = support::parse(address);
  if (!url)
    return fail("configuration: `" + name + "` address `" + address + "` does not parse: " + url.error());
  // The address must parse back to exactly the configured origin; a path that makes the parsed
  // origin differ is refused.
  if (url->origin() != origin)
    return fail("configuration: `" + name + "` address `" + address + "` leaves the service origin");
  return address;
}

// Only lowercase letters are accepted. Brackets and ':' cover bracketed address literals and the
// port separator.
bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '[' ||
         c == ']' || c == ':';
}

}  // namespace

BuildSettings compiled_build_settings() {
  return BuildSettings{ZUNRI_SERVICE_ORIGIN, ZUNRI_UPDATER_PUBKEY, ZUNRI_TEST_CA_FILE};
}

Result<std::string> parse_service_origin(std::string_view text) {
  const std::string quoted = "service origin `" + std::string(text) + "`";
  std::string_view trimmed = text;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto url = support::parse(trimmed);
  if (!url) return fail(quoted + " is not a URL: " + url.error());
  if (url->scheme != "https") return fail(quoted + " must use https");
  if (url->includes_credentials()) return fail(quoted + " must not hold a user name or password");
  // A host that is missing, empty or opaque is refused.
  if (!url->host || url->host->kind == support::Host::Kind::empty ||
      url->host->kind == support::Host::Kind::opaque)
    return fail(quoted + " has no host");
  if (url->pathname() != "/" || url->query || url->fragment)
    return fail(quoted + " must be an origin only (scheme, host and port)");
  std::string origin = url->origin();
  // The text must be exactly what the parsed URL serializes as its origin; any difference is
  // refused, and the message suggests the canonical spelling.
  if (origin != trimmed) return fail(quoted + " is not in canonical form; write `" + origin + "`");
  // The origin is written unescaped into the built-in page and into URL patterns; a host made
  // of anything but these characters is not one this program is meant for.
  const std::string_view host_and_port = std::string_view(origin).substr(std::string_view("https://").size());
  for (char c : host_and_port)
    if (!is_host_character(c)) return fail(quoted + " has a character a host name does not use");
  return origin;
}

Result<Config> parse_config(std::string_view app_json, const BuildSettings& settings) {
  auto document = support::read_json(app_json);
  if (!document) return fail("configuration: " + document.error());
  const json& root = *document;
  if (!root.is_object()) return fail("configuration: the top level must be an object");

  Config config;
  // All six keys must be present and must be strings; only productName, publisher and identifier
  // are also required to be non-empty below.
  for (auto [field, key] :
       {std::pair{&config.product_name, "productName"}, std::pair{&config.publisher, "publisher"},
        std::pair{&config.version_text, "version"}, std::pair{&config.identifier, "identifier"},
        std::pair{&config.description, "description"}, std::pair{&config.package_name, "packageName"}}) {
    auto value = text_member(root, key);
    if (!value) return Error{value.error()};
    *field = std::move(*value);
  }
  if (config.product_name.empty()) return fail("configuration: `productName` is empty");
  if (config.publisher.empty()) return fail("configuration: `publisher` is empty");
  if (config.identifier.empty()) return fail("configuration: `identifier` is empty");
  auto version = support::parse_version(config.version_text);
  if (!version) return fail("configuration: " + version.error());
  config.version = std::move(*version);

  auto origin = parse_service_origin(settings.service_origin);
  if (!origin) return fail("configuration: " + origin.error());
  config.service_origin = std::move(*origin);
  config.service_host = support::parse(config.service_origin)->hostname();
  config.www_host = "www." + config.service_host;

  auto service = object_member(root, "service");
  if (!service) return Error{service.error()};
  for (auto [field, key] :
       {std::pair{&config.web_app_url, "webApp"}, std::pair{&config.buddy_url, "buddyPage"},
        std::pair{&config.update_manifest_url, "updateManifest"}}) {
    auto path = text_member(**service, key, "service.");
    if (!path) return Error{path.error()};
    auto address = service_address(config.service_origin, *path, std::string("service.") + key);
    if (!address) return Error{address.error()};
    *field = std::move(*address);
  }
  auto grant_paths = text_list_member(**service, "grantPatterns", "service.");
  if (!grant_paths) return Error{grant_paths.error()};
  for (const auto& path : *grant_paths) {
    if (path.empty() || path[0] != '/')
      return fail("configuration: grant pattern `" + path + "` must be a path pattern on the service origin");
    config.grant_patterns.push_back(config.service_origin + path);
  }

  auto pages = object_member(root, "pages");
  if (!pages) return Error{pages.error()};
  // The key is required, but null is allowed and leaves the policy as Config initializes it.
  auto csp = member(**pages, "contentSecurityPolicy", "pages.");
  if (!csp) return Error{csp.error()};
  if ((*csp)->is_string()) {
    config.pages.content_security_policy = (*csp)->get<std::string>();
  } else if (!(*csp)->is_null()) {
    return fail("configuration: `pages.contentSecurityPolicy` must be a string or null");
  }
  auto freeze = flag_member(**pages, "freezePrototype", "pages.");
  if (!freeze) return Error{freeze.error()};
  config.pages.freeze_prototype = *freeze;
  auto global_api = flag_member(**pages, "withGlobalApi", "pages.");
  if (!global_api) return Error{global_api.error()};
  config.pages.with_global_api = *global_api;

  auto icons = text_list_member(root, "icons", "");
  if (!icons) return Error{icons.error()};
  config.icons = std::move(*icons);

  auto plugins = object_member(root, "plugins");
  if (!plugins) return Error{plugins.error()};
  auto updater = object_member(**plugins, "updater", "plugins.");
  if (!updater) return Error{updater.error()};
  auto endpoints = text_list_member(**updater, "endpoints", "plugins.updater.");
  if (!endpoints) return Error{endpoints.error()};
  // At least one endpoint is required, and each one goes through the same on-origin check as the
  // service addresses.
  if (endpoints->empty()) return fail("configuration: `plugins.updater.endpoints` is empty");
  for (const auto& path : *endpoints) {
    auto address = service_address(config.service_origin, path, "plugins.updater.endpoints");
    if (!address) return Error{address.error()};
    config.updater.endpoints.push_back(std::move(*address));
  }
  auto windows = object_member(**updater, "windows", "plugins.updater.");
  if (!windows) return Error{windows.error()};
  auto install_mode = text_member(**windows, "installMode", "plugins.updater.windows.");
  if (!install_mode) return Error{install_mode.error()};
  // Only these three modes are accepted.
  if (*install_mode != "passive" && *install_mode != "basicUi" && *install_mode != "quiet")
    return fail("configuration: unknown install mode `" + *install_mode + "`");
  config.updater.windows_install_mode = std::move(*install_mode);
  // The key and the CA file path are copied from the build settings without any checks.
  config.updater.pubkey = settings.updater_pubkey;

  config.test_ca_file = settings.test_ca_file;
  return config;
}

}  // namespace zunri::app
