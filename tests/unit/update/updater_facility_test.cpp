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
  const Case cases[] = {
      {{"https://localhost:8443/desktop/latest.json"}, true},
      {{"https://a/x", "https://b/y"}, true},
      {{}, true},  // no endpoint: each cycle's service fails quietly instead
      {{"http://localhost:8443/desktop/latest.json"}, false},
      {{"https://a/x", "ftp://b/y"}, false},
      {{"not a url"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoints.empty() ? "none" : c.endpoints.back());
    UpdaterConfiguration configuration;
    configuration.settings.endpoints = c.endpoints;
    UpdaterFacility facility([&] { return configuration; });
    zunri::testing::FakePlatform platform;
    auto status = facility.initialize(platform);
    EXPECT_EQ(status.ok(), c.accepted);
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "The configured updater endpoint must use a secure protocol like `https`.");
    }
    EXPECT_EQ(facility.name(), "updater");
  }
}

TEST(UpdaterFacility, ServiceOfACycleNeedsAnEndpoint) {
  UpdaterConfiguration configuration;
  configuration.version = "0.1.1";
  configuration.product_name = "Zunri";
  UpdaterFacility empty(configuration);
  zunri::testing::FakePlatform platform;
  EXPECT_FALSE(empty.make_service(platform).ok());
  configuration.settings.endpoints = {"https://localhost:8443/desktop/latest.json"};
  UpdaterFacility configured(configuration);
  EXPECT_TRUE(configured.make_service(platform).ok());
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
  auto configuration = updater_configuration(config);
  EXPECT_EQ(configuration.settings.endpoints, config.updater.endpoints);
  EXPECT_EQ(configuration.settings.pubkey, "key text");
  EXPECT_EQ(configuration.settings.install_mode, InstallMode::passive);
  EXPECT_EQ(configuration.settings.http.extra_ca_file, "/tmp/ca.pem");
  EXPECT_EQ(configuration.settings.http.user_agent, std::string(kUserAgent));
  EXPECT_EQ(configuration.version, "0.1.1");
  EXPECT_EQ(configuration.product_name, "Zunri");
  EXPECT_EQ(install_mode_from("basicUi"), InstallMode::basic_ui);
  EXPECT_EQ(install_mode_from("quiet"), InstallMode::quiet);
}

}  // namespace
}  // namespace zunri::update
