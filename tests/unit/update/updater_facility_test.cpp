/*
 * Tests the updater facility and its configuration: initialize refuses any endpoint that is not
 * https with a fixed message, make_service fails without an endpoint, and install_settings copies
 * the configured values, then adds the process arguments and the application's before-exit
 * clean-up. The last test covers updater_configuration, which builds the facility's configuration
 * from the application config, and install_mode_from, which maps mode names.
 */
#include "update/updater_facility.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::update {
namespace {

TEST(UpdaterFacility, RefusesAnEndpointThatIsNotHttps) {
  struct Case {
    std::vector<std::string> endpoints;
    bool accepted;
  };
  // One non-https entry rejects the whole list; an empty list is accepted.
  const Case cases[] = {
      {{"https://localhost:8443/desktop/latest.json"}, true},
      {{"https://a/x", "https://b/y"}, true},
      {{}, true},  // no endpoint: each cycle's service fails quietly instead
      {{"http://localhost:8443/desktop/latest.json"}, false},
      {{"https://a/x", "ftp://b/y"}, false},
      {{"not a url"}, false},
  };
  for (const auto& c : cases) {
    // Each trace is labelled by its last endpoint, or "none".
    SCOPED_TRACE(c.endpoints.empty() ? "none" : c.endpoints.back());
    UpdaterConfiguration configuration;
    configuration.settings.endpoints = c.endpoints;
    UpdaterFacility facility(configuration);
    zunri::testing::FakePlatform platform;
    auto status = facility.initialize(platform);
    EXPECT_EQ(status.ok(), c.accepted);
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "The configured updater endpoint must use a secure protocol like `https`.");
    }
    // The name does not depend on whether initialize succeeded.
    EXPECT_EQ(facility.name(), "updater");
  }
}

TEST(UpdaterFacility, ServiceOfACycleNeedsAnEndpoint) {
  UpdaterConfiguration configuration;
  configuration.version = "0.1.1";
  configuration.product_name = "Zunri";
  UpdaterFacility empty(configuration);
  zunri::testing::FakePlatform platform;
  // Without an endpoint, make_service returns an error rather than a service.
  EXPECT_FALSE(empty.make_service().ok());
  configuration.settings.endpoints = {"https://localhost:8443/desktop/latest.json"};
  UpdaterFacility configured(configuration);
  EXPECT_TRUE(configured.make_service().ok());
}

TEST(UpdaterFacility, InstallSettingsComeFromTheConfigurationAndTheProcess) {
  UpdaterConfiguration configuration;
  configuration.version = "0.1.1";
  configuration.product_name = "Zunri";
  configuration.settings.endpoints = {"https://localhost:8443/desktop/latest.json"};
  configuration.settings.pubkey = "key text";
  configuration.settings.install_mode = InstallMode::quiet;
  configuration.settings.installer_args = {"/NCRC"};
  configuration.settings.headers = {{"X-Extra", "1"}};
  configuration.settings.http.extra_ca_file = "/tmp/ca.pem";
  UpdaterFacility facility(configuration);
  zunri::testing::FakePlatform platform;
  InstallSettings install = facility.install_settings(platform);
  EXPECT_EQ(install.product_name, "Zunri");
  EXPECT_EQ(install.pubkey, "key text");
  EXPECT_EQ(install.install_mode, InstallMode::quiet);
  EXPECT_EQ(install.installer_args, std::vector<std::string>{"/NCRC"});
  EXPECT_EQ(install.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Extra", "1"}}));
  EXPECT_EQ(install.http.extra_ca_file, "/tmp/ca.pem");
  // The process's own arguments, its program path first.
  ASSERT_FALSE(install.process_args.empty());
  EXPECT_FALSE(install.process_args.front().empty());
  // The before-exit action is the application's before-exit clean-up.
  ASSERT_TRUE(install.before_exit);
  // install_settings does not run the clean-up itself; it runs only when before_exit is called.
  EXPECT_TRUE(platform.log.empty());
  install.before_exit();
  EXPECT_EQ(platform.log, std::vector<std::string>{"cleanup_before_exit"});
}

}  // namespace
}  // namespace zunri::update

#include "update/updater_configuration.h"

namespace zunri::update {
namespace {

TEST(UpdaterConfiguration, TakesTheUpdaterSettingsVersionProductAndTestCa) {
  app::Config config;
  config.product_name = "Zunri";
  config.version_text = "0.1.1";
  config.updater.endpoints = {"https://localhost:8443/desktop/latest.json"};
  config.updater.pubkey = "key text";
  config.updater.windows_install_mode = "passive";
  config.test_ca_file = "/tmp/ca.pem";
  // The update settings come from config.updater, while the version, the product name and the test
  // CA file come from other parts of config.
  auto configuration = updater_configuration(config);
  EXPECT_EQ(configuration.settings.endpoints, config.updater.endpoints);
  EXPECT_EQ(configuration.settings.pubkey, "key text");
  // The string "passive" becomes InstallMode::passive.
  EXPECT_EQ(configuration.settings.install_mode, InstallMode::passive);
  EXPECT_EQ(configuration.settings.http.extra_ca_file, "/tmp/ca.pem");
  // The user agent is always kUserAgent; config sets no user agent of its own here.
  EXPECT_EQ(configuration.settings.http.user_agent, std::string(kUserAgent));
  EXPECT_EQ(configuration.version, "0.1.1");
  EXPECT_EQ(configuration.product_name, "Zunri");
  // Mode names are written as in the config, such as "basicUi" for basic_ui.
  EXPECT_EQ(install_mode_from("basicUi"), InstallMode::basic_ui);
  EXPECT_EQ(install_mode_from("quiet"), InstallMode::quiet);
}

}  // namespace
}  // namespace zunri::update
