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
