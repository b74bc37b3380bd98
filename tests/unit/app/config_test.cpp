/*
 * Tests that parse_config builds a Config from the compiled app JSON plus build settings, and that
 * build_app_context joins that configuration with the permission data. Every address comes from
 * one validated service origin. A defective origin or defective JSON is rejected with a message
 * naming the rule it broke. Each case reparses the shipped JSON, so a test depends only on
 * compiled_app_inputs and the settings it passes. shipped_with makes a defective variant by
 * replacing one exact piece of that text.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/builtin_assets.h"

namespace zunri::app {
namespace {

// Every configuration test starts from the same compiled JSON, so a change to the shipped file
// shows up here as a failed expectation.
std::string_view shipped_app_json() {
  return compiled_app_inputs().app_json;
}

// Only the origin varies between tests. The second field comes back as updater.pubkey, as the
// first test checks.
BuildSettings settings_for(std::string origin) {
  return BuildSettings{std::move(origin), "KEY", ""};
}

// The updater public key comes from the build settings, not from the JSON: the test passes "KEY"
// and expects it back unchanged.
TEST(Config, ShippedConfigurationHoldsTheIdentityAndSettings) {
  auto config = parse_config(shipped_app_json(), settings_for("https://localhost:8443"));
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->product_name, "Zunri");
  EXPECT_EQ(config->publisher, "Zunri");
  EXPECT_EQ(config->version_text, "0.1.1");
  EXPECT_EQ(config->version.to_string(), "0.1.1");
  EXPECT_EQ(config->identifier, "app.zunri.desktop");
  EXPECT_EQ(config->description, "Zunri for Windows: the app plus your avatar buddy on your desktop");
  EXPECT_EQ(config->package_name, "zunri");
  // The shipped pages section sets no content security policy, so the optional stays empty.
  EXPECT_FALSE(config->pages.content_security_policy.has_value());
  EXPECT_FALSE(config->pages.freeze_prototype);
  EXPECT_TRUE(config->pages.with_global_api);
  EXPECT_EQ(config->updater.windows_install_mode, "passive");
  EXPECT_EQ(config->updater.pubkey, "KEY");
  // Vector equality compares element by element, so the icon order in the JSON is part of what is
  // checked.
  EXPECT_EQ(config->icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                     "icons/128x128@2x.png", "icons/icon.ico"}));
}

TEST(Config, AddressesAreDerivedFromTheServiceOrigin) {
  struct Case {
    const char* setting;
    const char* origin;
    const char* host;
  };
  const Case cases[] = {
      {"https://localhost:8443", "https://localhost:8443", "localhost"},
      {"https://localhost:8443/", "https://localhost:8443", "localhost"},  // one trailing '/' is fine
      {"https://zunri.example", "https://zunri.example", "zunri.example"},
      {"https://app.zunri.example:444", "https://app.zunri.example:444", "app.zunri.example"},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443", "127.0.0.1"},
      {"https://xn--bcher-kva.example", "https://xn--bcher-kva.example", "xn--bcher-kva.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto config = parse_config(shipped_app_json(), settings_for(c.setting));
    ASSERT_TRUE(config.ok()) << config.error();
    // Copied into a std::string so the + below joins strings instead of doing arithmetic on a
    // character pointer.
    const std::string origin = c.origin;
    EXPECT_EQ(config->service_origin, origin);
    EXPECT_EQ(config->service_host, c.host);
    EXPECT_EQ(config->www_host, std::string("www.") + c.host);
    EXPECT_EQ(config->web_app_url, origin + "/web/");
    EXPECT_EQ(config->buddy_url, origin + "/web/?buddy=desktop");
    EXPECT_EQ(config->update_manifest_url, origin + "/desktop/latest.json");
    // There are two patterns, one for plain paths and one for paths followed by a query, so query
    // pages such as the buddy URL are covered too.
    EXPECT_EQ(config->grant_patterns, (std::vector<std::string>{origin + "/*", origin + "/*?*"}));
    // One endpoint, no placeholders: the same address whatever the version or platform.
    EXPECT_EQ(config->updater.endpoints, std::vector<std::string>{origin + "/desktop/latest.json"});
  }
}

// Both the phrase "service origin" and the specific rule must appear. When an origin is valid but
// not canonical, the message gives the exact form to write: the uppercase host LocalHost becomes
// localhost, the https default port 443 is dropped, and a non-ASCII host is given in its ASCII
// form.
TEST(Config, DefectiveServiceOriginFailsWithAMessage) {
  struct Case {
    const char* setting;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "is not a URL"},
      {"localhost:8443", "must use https"},
      {"not a url", "is not a URL"},
      {"http://localhost:8443", "must use https"},
      {"https://", "is not a URL"},
      {"https://user:pw@localhost", "user name or password"},
      {"https://localhost:8443/web", "origin only"},
      {"https://localhost:8443?x", "origin only"},
      {"https://localhost:8443#x", "origin only"},
      {"https://localhost:99999", "is not a URL"},
      {"https://LocalHost:8443", "write `https://localhost:8443`"},
      {"https://localhost:443", "write `https://localhost`"},
      {"https://bücher.example", "write `https://xn--bcher-kva.example`"},
      {"https://a\"b.example", "character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto config = parse_config(shipped_app_json(), settings_for(c.setting));
    ASSERT_FALSE(config.ok());
    EXPECT_NE(config.error().find("service origin"), std::string::npos) << config.error();
    EXPECT_NE(config.error().find(c.message_part), std::string::npos) << config.error();
  }
}

// The shipped file with one text replaced.
std::string shipped_with(const std::string& from, const std::string& to) {
  // If `from` is absent, the failure is recorded and the file is returned unchanged. The case then
  // fails its own ASSERT_FALSE instead of crashing.
  std::string text(shipped_app_json());
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // Only the first occurrence is replaced.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every JSON-level error starts with "configuration: " and names the key path at fault, such as
// pages.withGlobalApi or plugins.updater.endpoints. Addresses under service.webApp and the updater
// endpoints must be paths with a single leading '/', so both a protocol-relative "//host" and a
// relative "web/" are rejected.
TEST(Config, DefectiveConfigurationFailsWithAMessage) {
  struct Case {
    const char* what;
    std::string json;
    const char* message_part;
  };
  const Case cases[] = {
      {"not JSON", "{\"productName\": ", "parse error"},
      {"not an object", "[]", "top level"},
      {"bad version", shipped_with("\"0.1.1\"", "\"0.1\""), "invalid version `0.1`"},
      {"version with prefix", shipped_with("\"0.1.1\"", "\"v0.1.1\""), "invalid version"},
      {"duplicate key",
       shipped_with("\"version\": \"0.1.1\",", "\"version\": \"0.1.1\", \"version\": \"0.1.2\","),
       "duplicate key `version`"},
      {"missing key", shipped_with("\"identifier\"", "\"ident\""), "missing `identifier`"},
      {"no publisher", shipped_with("\"publisher\"", "\"publishers\""), "missing `publisher`"},
      {"empty publisher", shipped_with("\"publisher\": \"Zunri\"", "\"publisher\": \"\""),
       "`publisher` is empty"},
      {"mistyped publisher", shipped_with("\"publisher\": \"Zunri\"", "\"publisher\": [\"Zunri\"]"),
       "`publisher` must be a string"},
      {"mistyped key", shipped_with("\"withGlobalApi\": true", "\"withGlobalApi\": 1"),
       "pages.withGlobalApi"},
      {"address off the origin", shipped_with("\"/web/\"", "\"//evil.example/web/\""), "service.webApp"},
      {"address not a path", shipped_with("\"/web/\"", "\"web/\""), "service.webApp"},
      {"endpoint off the origin",
       shipped_with("\"endpoints\": [\n        \"/desktop/latest.json\"",
                    "\"endpoints\": [\n        \"//x.example/latest.json\""),
       "plugins.updater.endpoints"},
      {"no endpoint",
       shipped_with("\"endpoints\": [\n        \"/desktop/latest.json\"\n      ]", "\"endpoints\": []"),
       "plugins.updater.endpoints` is empty"},
      {"unknown install mode", shipped_with("\"passive\"", "\"noisy\""), "unknown install mode `noisy`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto config = parse_config(c.json, settings_for("https://localhost:8443"));
    ASSERT_FALSE(config.ok());
    // rfind starting at position 0 can only match at the very start, so this checks a prefix.
    EXPECT_EQ(config.error().rfind("configuration: ", 0), 0u) << config.error();
    EXPECT_NE(config.error().find(c.message_part), std::string::npos) << config.error();
  }
}

// The build from the compiled inputs is wired so that buddy_hitbox gets three entries. Entries 1
// and 2 carry the configuration's two grant patterns, in the same order.
TEST(AppContext, BuildsFromTheCompiledInputs) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok()) << context.error();
  const Config& config = context->config;
  EXPECT_EQ(config.service_origin, compiled_build_settings().service_origin);
  // The capability's remote patterns are the configuration's grant patterns.
  const auto& entries = context->permissions.grants().at("buddy_hitbox");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].url_pattern_text, config.grant_patterns[0]);
  EXPECT_EQ(entries[2].url_pattern_text, config.grant_patterns[1]);
  // The hosted pages themselves may call the commands.
  for (const std::string& url : {config.web_app_url, config.buddy_url, config.service_origin}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(
        context->permissions.check("open_main", Caller{"main", "main", url, CallerKind::remote}).ok());
  }
}

// Each block restarts from fresh compiled inputs, so only one input is defective at a time.
TEST(AppContext, DefectInAnyInputFailsTheBuild) {
  AppInputs inputs = compiled_app_inputs();
  inputs.settings.service_origin = "http://localhost:8443";
  EXPECT_FALSE(build_app_context(inputs).ok());

  inputs = compiled_app_inputs();
  // An empty JSON object is not accepted as permission data.
  inputs.permissions_json = "{}";
  EXPECT_FALSE(build_app_context(inputs).ok());

  // A page made for another origin than the one configured.
  inputs = compiled_app_inputs();
  // This origin is well formed, like the accepted hosts in the address test. The build must still
  // fail, and the message must point at the built-in page.
  inputs.settings.service_origin = "https://elsewhere.example";
  auto context = build_app_context(inputs);
  ASSERT_FALSE(context.ok());
  EXPECT_NE(context.error().find("built-in page"), std::string::npos) << context.error();
}

}  // namespace
}  // namespace zunri::app
