/*
 * Tests the update service against a local HTTPS server whose routes each test sets.
 * make_update_service builds a service from UpdateSettings and AppFacts. check_for_update tries
 * the endpoints in order, fetches and interprets a manifest, and hands it to the release choice.
 * download_package then fetches the chosen file with InstallSettings from make_install_settings.
 * The server records each request, so tests can count them and inspect their paths and headers.
 */
#include "update/update_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "update_test_support.h"

namespace zunri::update {
namespace {

using namespace testing;
using ::testing::HasSubstr;

// One HTTPS server for the whole suite (certificates and a Python process are not free).
class UpdateServiceTest : public ::testing::Test {
 protected:
  // server_ is created once for the suite and deleted at its end. It is static so the static
  // helpers below can reach it.
  static void SetUpTestSuite() { server_ = new HttpsServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Every test starts from an empty route table, so routes left by one test never answer another.
  void SetUp() override { server_->set_routes({}); }

  static UpdateSettings settings(std::vector<std::string> endpoints) {
    UpdateSettings s;
    s.endpoints = std::move(endpoints);
    s.pubkey = "unused here";
    // The server's CA file is added as an extra trust root, so its certificate validates for
    // checks and downloads alike.
    s.http.extra_ca_file = server_->ca_file();
    s.http.connect_timeout_ms = 5'000;
    s.http.low_speed_seconds = 2;  // the stall case ends after two quiet seconds
    return s;
  }
  // The defaults describe an installed 0.1.1 build for windows x86_64 with the nsis package kind.
  static AppFacts facts(PackageKind kind = PackageKind::nsis, std::string version = "0.1.1") {
    AppFacts f;
    f.current_version = std::move(version);
    f.product_name = "Zunri";
    f.process_args = {"/opt/zunri/zunri"};
    f.executable_path = "/opt/zunri/zunri";
    f.platform = PlatformFacts{"windows", "x86_64", kind};
    return f;
  }
  static Result<std::optional<AvailableUpdate>> check(std::vector<std::string> endpoints,
                                                      AppFacts f = facts()) {
    auto service = make_update_service(settings(std::move(endpoints)), std::move(f));
    // A failure to build the service is returned as an error prefixed with "service: ", so table
    // rows handle it like any failed check.
    if (!service) return fail("service: " + service.error());
    return service->check_for_update();
  }
  static InstallSettings install(const UpdateSettings& s) {
    // The download settings are built from the given update settings and the default facts, with a
    // callback that does nothing.
    return make_install_settings(s, facts(), [] {});
  }
  static std::string manifest(const std::string& version, const std::string& platforms) {
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2024-05-01T10:00:00Z","platforms":)" +
           platforms + "}";
  }
  static std::string entry(const std::string& url, const std::string& signature) {
    return R"({"url":")" + url + R"(","signature":")" + signature + R"("})";
  }
  static std::string refused_url() {
    // Points at closed_port on the loopback address, which the tests treat as a refused
    // connection.
    return "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
  }

  static HttpsServer* server_;
};
// Starts as null; SetUpTestSuite fills it before any test in the suite runs.
HttpsServer* UpdateServiceTest::server_ = nullptr;

TEST_F(UpdateServiceTest, MakeServiceNeedsAnEndpointAVersionAndTheProgramPath) {
  // Building fails with no endpoints, with an empty executable path, or with a current version
  // that is not a full three-part version. Each failing case differs from the passing one in a
  // single field.
  EXPECT_FALSE(make_update_service(settings({}), facts()).ok());
  AppFacts no_path = facts();
  no_path.executable_path = "";
  EXPECT_FALSE(make_update_service(settings({"https://h/x"}), no_path).ok());
  AppFacts bad_version = facts();
  bad_version.current_version = "0.1";
  EXPECT_FALSE(make_update_service(settings({"https://h/x"}), bad_version).ok());
  EXPECT_TRUE(make_update_service(settings({"https://h/x"}), facts()).ok());
}

// The loop hands the accepted manifest to the release choice; its version and platform
// tables are in release_choice_test.cpp.
TEST_F(UpdateServiceTest, NewerReleaseIsOfferedWithThePlatformEntry) {
  server_->set_routes(
      {{"/latest.json",
        {200, manifest("v0.2.0", R"({"windows-x86_64":)" + entry("https://dl/plain.zip", "c2ln") + "}")}}});
  auto result = check({server_->url("/latest.json")});
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(*result);
  const AvailableUpdate& update = **result;
  EXPECT_EQ(update.version, "0.2.0");
  EXPECT_EQ(update.current_version, "0.1.1");
  EXPECT_EQ(update.target, "windows");
  EXPECT_EQ(update.download_url, "https://dl/plain.zip");
  EXPECT_EQ(update.signature, "c2ln");
  EXPECT_EQ(update.notes, "n");
  EXPECT_EQ(update.pub_date, "2024-05-01T10:00:00Z");
}

TEST_F(UpdateServiceTest, ReleaseChoiceErrorEndsTheCheck) {
  // The platforms table has no key for this build. That release-choice error ends the check
  // instead of becoming no update.
  server_->set_routes({{"/latest.json", {200, manifest("0.2.0", "{}")}}});
  auto result = check({server_->url("/latest.json")});
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("windows-x86_64-nsis"));
}

TEST_F(UpdateServiceTest, StatusAndBodyRules) {
  struct Case {
    const char* name;
    Route route;
    std::string outcome;  // "none", "update", or a part of the error
  };
  const std::string good = manifest("0.2.0", R"({"windows-x86_64":)" + entry("https://d/f", "s") + "}");
  // Only a 204 means no update, even when it carries a body. A 404 or 500 gives the generic fetch
  // error. A 200 body is judged as JSON whatever its Content-Type, and interpretation errors pass
  // through with their own wording. A body cut off or stalled midway fails as a transport error
  // naming the request.
  const Case cases[] = {
      {"204", {204, ""}, "none"},
      {"204 with a body", {204, good, "", "body204"}, "none"},
      {"404", {404, good}, "Could not fetch a valid release JSON from the remote"},
      {"500", {500, "oops"}, "Could not fetch a valid release JSON from the remote"},
      {"200 empty", {200, ""}, "not JSON"},
      {"200 html", {200, "<html></html>", "", "normal", {{"Content-Type", "text/html"}}}, "not JSON"},
      {"200 good as text/plain", {200, good, "", "normal", {{"Content-Type", "text/plain"}}}, "update"},
      {"duplicate keys", {200, R"({"version":"0.2.0","version":"0.3.0","platforms":{}})"}, "duplicate"},
      {"bad version", {200, manifest("0.2", "{}")}, "version"},
      {"bad date", {200, R"({"version":"0.2.0","pub_date":"May 1st","platforms":{}})"}, "pub_date"},
      {"reset mid-body", {200, good + std::string(100000, ' '), "", "reset"}, "request to"},
      {"stall", {200, good + std::string(100000, ' '), "", "stall"}, "request to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set_routes({{"/latest.json", c.route}});
    auto result = check({server_->url("/latest.json")});
    if (c.outcome == "none") {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_FALSE(result->has_value());
    } else if (c.outcome == "update") {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_TRUE(result->has_value());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_THAT(result.error(), HasSubstr(c.outcome));
    }
  }
}

// A refused connection is reported as a transport error and is not folded into the generic fetch
// message.
TEST_F(UpdateServiceTest, ConnectionRefusedIsATransportError) {
  auto result = check({refused_url()});
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("request to"));
  EXPECT_THAT(result.error(), ::testing::Not(HasSubstr("Could not fetch")));
}

TEST_F(UpdateServiceTest, UntrustedCertificateIsATransportError) {
  server_->set_routes({{"/latest.json", {200, manifest("0.2.0", "{}")}}});
  UpdateSettings s = settings({server_->url("/latest.json")});
  // Building the service still succeeds without the test CA. The trust failure shows up only when
  // the request is made.
  s.http.extra_ca_file.clear();  // the test CA is not trusted now
  auto service = make_update_service(s, facts());
  ASSERT_TRUE(service.ok());
  auto result = service->check_for_update();
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("request to"));
}

TEST_F(UpdateServiceTest, HostNameMismatchIsATransportError) {
  // The certificate names 127.0.0.1 only; reach the same server as localhost.
  server_->set_routes({{"/latest.json", {204, ""}}});
  // This first check shows the server answers under its IP address, so the failure below comes
  // only from the changed host name.
  ASSERT_TRUE(check({server_->url("/latest.json")}).ok());
  std::string url = server_->url("/latest.json");
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  auto result = check({url});
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("request to"));
}

TEST_F(UpdateServiceTest, EndpointLoopRules) {
  const std::string good = manifest("0.2.0", R"({"windows-x86_64":)" + entry("https://d/f", "s") + "}");
  const std::string invalid = R"({"version":"0.2","platforms":{}})";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Route>> routes;
    std::vector<std::string> endpoints;  // paths, or "refused"
    std::string outcome;
  };
  // Endpoints are tried in order. A refusal, a 404 or 500, or an invalid manifest moves on to the
  // next endpoint, while a 204, a body that is not JSON or a usable manifest stops the loop. An
  // earlier error is dropped once a later endpoint succeeds. A later transport or interpretation
  // error replaces an earlier one, but a later bare status failure does not replace a transport
  // error. Status failures alone give the generic message.
  const Case cases[] = {
      {"refused then good", {{"/b", {200, good}}}, {"refused", "/b"}, "update"},
      {"404 then good", {{"/a", {404, ""}}, {"/b", {200, good}}}, {"/a", "/b"}, "update"},
      {"invalid then good: error forgotten",
       {{"/a", {200, invalid}}, {"/b", {200, good}}},
       {"/a", "/b"},
       "update"},
      {"refused then 404: the transport error stays", {{"/b", {404, ""}}}, {"refused", "/b"}, "request to"},
      {"invalid then refused: the last error", {{"/a", {200, invalid}}}, {"/a", "refused"}, "request to"},
      {"refused then invalid: the last error", {{"/b", {200, invalid}}}, {"refused", "/b"}, "version"},
      {"204 stops the loop", {{"/a", {204, ""}}, {"/b", {200, good}}}, {"/a", "/b"}, "none"},
      {"not JSON stops the loop", {{"/a", {200, "nope"}}, {"/b", {200, good}}}, {"/a", "/b"}, "not JSON"},
      {"all 404",
       {{"/a", {404, ""}}, {"/b", {500, ""}}},
       {"/a", "/b"},
       "Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set_routes(c.routes);
    std::vector<std::string> endpoints;
    // Refused endpoints point at the closed port, and the rest at routes on the shared server.
    for (const auto& e : c.endpoints) endpoints.push_back(e == "refused" ? refused_url() : server_->url(e));
    // Counting requests beforehand lets the 204 case show that the check made exactly one request.
    size_t before = server_->requests().size();
    auto result = check(endpoints);
    if (c.outcome == "none") {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_FALSE(result->has_value());
      // The second endpoint was never asked.
      EXPECT_EQ(server_->requests().size(), before + 1);
    } else if (c.outcome == "update") {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_TRUE(result->has_value());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_THAT(result.error(), HasSubstr(c.outcome));
    }
  }
}

TEST_F(UpdateServiceTest, RequestsCarryUserAgentAndAccept) {
  server_->set_routes(
      {{"/latest.json",
        {200, manifest("0.2.0", R"({"windows-x86_64":)" + entry(server_->url("/file.zip"), "s") + "}")}},
       {"/file.zip", {200, "PK\x03\x04 bytes"}}});
  size_t before = server_->requests().size();
  auto result = check({server_->url("/latest.json")});
  ASSERT_TRUE(result.ok() && *result);
  auto bytes = download_package(**result, install(settings({})));
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, "PK\x03\x04 bytes");
  auto seen = server_->requests();
  // Exactly two new requests are recorded: one for the manifest and one for the file.
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_EQ(seen[before]["path"], "/latest.json");
  // Header names are read in lowercase from the server's record. The manifest fetch asks for
  // application/json, the download for application/octet-stream, and both send kUserAgent.
  EXPECT_EQ(seen[before]["headers"]["user-agent"], std::string(kUserAgent));
  EXPECT_EQ(seen[before]["headers"]["accept"], "application/json");
  EXPECT_EQ(seen[before + 1]["path"], "/file.zip");
  EXPECT_EQ(seen[before + 1]["headers"]["user-agent"], std::string(kUserAgent));
  EXPECT_EQ(seen[before + 1]["headers"]["accept"], "application/octet-stream");
}

TEST_F(UpdateServiceTest, ExtraAcceptHeaderReplacesTheDefault) {
  server_->set_routes({{"/latest.json", {204, ""}}});
  UpdateSettings s = settings({server_->url("/latest.json")});
  // A configured accept header replaces the default one instead of adding a second, and other
  // extra headers are sent alongside it.
  s.headers = {{"accept", "application/vnd.custom+json"}, {"X-Extra", "1"}};
  auto service = make_update_service(s, facts());
  ASSERT_TRUE(service.ok());
  ASSERT_TRUE(service->check_for_update().ok());
  auto last = server_->requests().back();
  EXPECT_EQ(last["headers"]["accept"], "application/vnd.custom+json");
  EXPECT_EQ(last["headers"]["x-extra"], "1");
}

TEST_F(UpdateServiceTest, DownloadStatusAndTransportFailures) {
  // Only download_url is set on the update, and the rows change only the route behind it.
  AvailableUpdate update;
  const InstallSettings settings_for_download = install(settings({}));
  struct Case {
    const char* name;
    Route route;
    std::string error;  // empty: success
  };
  // Downloads have no 204 or JSON rule. A 404 or 500 fails with the code and its reason phrase, a
  // redirect to plain http is not followed and fails as a transport error, cut or stalled bodies
  // fail, and a 200 body is returned byte for byte.
  const Case cases[] = {
      {"404", {404, "gone"}, "Download request failed with status: 404 Not Found"},
      {"500", {500, "x"}, "Download request failed with status: 500 Internal Server Error"},
      {"301 off https is not followed",
       {301, "", "", "normal", {{"Location", "http://127.0.0.1:1/x"}}},
       "request to"},
      {"reset", {200, std::string(200000, 'z'), "", "reset"}, "request to"},
      {"stall", {200, std::string(200000, 'z'), "", "stall"}, "request to"},
      {"html with 200 is just bytes here", {200, "<html></html>"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set_routes({{"/file", c.route}});
    update.download_url = server_->url("/file");
    auto bytes = download_package(update, settings_for_download);
    if (c.error.empty()) {
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      EXPECT_EQ(*bytes, c.route.body);
    } else {
      ASSERT_FALSE(bytes.ok());
      EXPECT_THAT(bytes.error(), HasSubstr(c.error));
    }
  }
}

TEST_F(UpdateServiceTest, RedirectWithinHttpsIsFollowed) {
  // A redirect from one https address to another on the same server is followed, and the final
  // body is returned.
  server_->set_routes(
      {{"/old", {302, "", "", "normal", {{"Location", server_->url("/new")}}}}, {"/new", {200, "moved"}}});
  AvailableUpdate update;
  update.download_url = server_->url("/old");
  auto bytes = download_package(update, install(settings({})));
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, "moved");
}

}  // namespace
}  // namespace zunri::update
