// The WinHTTP client against a real HTTPS server on 127.0.0.1, under wine. The server, its
// certificates and a second, unrelated CA are made on the Linux side for each run
// (tools/win/with-https-server.sh), in the folder named by ZUNRI_TEST_HTTPS_DIR.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "update/http_client.h"

namespace zunri::update {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class WinHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("ZUNRI_TEST_HTTPS_DIR");
    if (!dir) GTEST_SKIP() << "needs the test HTTPS server of tools/win/with-https-server.sh";
    dir_ = dir;
    port_ = std::stoi(read_file(dir_ / "port"));
    nlohmann::json routes = {
        {"/ok", {{"status", 200}, {"body", "hello"}}},
        {"/missing", {{"status", 404}, {"body", "not here"}}},
        {"/to-ok", {{"status", 302}, {"headers", {{"Location", "/ok"}}}}},
        {"/off-https",
         {{"status", 301}, {"headers", {{"Location", "http://127.0.0.1:" + std::to_string(port_) + "/ok"}}}}},
    };
    std::ofstream((dir_ / "routes.json").string(), std::ios::trunc) << routes.dump();
    options_.extra_ca_file = (dir_ / "ca.pem").string();
    options_.connect_timeout_ms = 10'000;
    options_.low_speed_seconds = 10;
  }

  std::string url(std::string_view host, std::string_view path) const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }

  fs::path dir_;
  int port_ = 0;
  HttpOptions options_;
};

TEST_F(WinHttp, PinnedCaIsTrustedForTheServer) {
  auto response = http_get(url("127.0.0.1", "/ok"), "application/json", {{"X-Extra", "1"}}, options_);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "hello");
  // What reached the server: the User-Agent, the Accept value and the caller's header.
  std::istringstream log(read_file(dir_ / "requests.log"));
  std::string last;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty()) last = line;
  }
  auto seen = nlohmann::json::parse(last);
  EXPECT_EQ(seen["path"], "/ok");
  EXPECT_EQ(seen["headers"]["user-agent"], std::string(kUserAgent));
  EXPECT_EQ(seen["headers"]["accept"], "application/json");
  EXPECT_EQ(seen["headers"]["x-extra"], "1");
}

TEST_F(WinHttp, AnyStatusIsAnAnswer) {
  auto response = http_get(url("127.0.0.1", "/missing"), "application/json", {}, options_);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, "not here");
}

TEST_F(WinHttp, RedirectWithinHttpsIsFollowed) {
  auto response = http_get(url("127.0.0.1", "/to-ok"), "application/octet-stream", {}, options_);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "hello");
}

TEST_F(WinHttp, RedirectOffHttpsFails) {
  auto response = http_get(url("127.0.0.1", "/off-https"), "application/octet-stream", {}, options_);
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(), HasSubstr("off https"));
}

// The server's certificate names 127.0.0.1 only: "localhost" is another host, which the
// pinned CA does not make acceptable.
TEST_F(WinHttp, WrongHostIsRefused) {
  auto response = http_get(url("localhost", "/ok"), "application/json", {}, options_);
  EXPECT_FALSE(response.ok());
}

// Without the pinned CA, Windows does not know the server's issuer.
TEST_F(WinHttp, UntrustedCertificateIsRefused) {
  options_.extra_ca_file.clear();
  auto response = http_get(url("127.0.0.1", "/ok"), "application/json", {}, options_);
  EXPECT_FALSE(response.ok());
}

// A pinned CA that did not issue the server's certificate: the relaxed second handshake
// must still refuse it, on the chain's root.
TEST_F(WinHttp, ChainEndingAtAnotherCaIsRefused) {
  options_.extra_ca_file = (dir_ / "other-ca.pem").string();
  auto response = http_get(url("127.0.0.1", "/ok"), "application/json", {}, options_);
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(), HasSubstr("not issued by a trusted authority"));
}

TEST_F(WinHttp, NothingListeningIsATransportFailure) {
  options_.connect_timeout_ms = 5'000;
  auto response = http_get("https://127.0.0.1:1/ok", "application/json", {}, options_);
  EXPECT_FALSE(response.ok());
}

}  // namespace
}  // namespace zunri::update
