/*
 * Tests the handler behind the built-in page's protocol. asset_key turns a request URL into a
 * lookup key. serve_asset looks that key up through an AssetLookup callback and builds the
 * response with its content type and allow-origin header. detect_content_type picks a type from
 * the name or, failing that, from the content.
 */
#include "bridge/asset_endpoint.h"

#include <gtest/gtest.h>

namespace zunri::bridge {
namespace {

const std::string kPage = "<!DOCTYPE html><title>Zunri</title>";

// A lookup that knows only index.html. The next tests expect it to be served for every path, so
// index.html is the last fallback.
AssetLookup only_index() {
  return [](std::string_view name) -> std::optional<std::string_view> {
    if (name == "index.html") return kPage;
    return std::nullopt;
  };
}

// Keys drop scheme and host, the leading slash, a trailing slash, the query and the fragment, and
// percent-decode the rest. An empty path gives index.html, but a path of just "//" gives an empty
// key.
TEST(AssetEndpoint, KeysFromRequestPaths) {
  struct Case {
    const char* url;
    const char* key;
  };
  const Case cases[] = {
      {"zunri://localhost", "index.html"},
      {"zunri://localhost/", "index.html"},
      {"zunri://localhost/index.html", "index.html"},
      {"zunri://localhost/index", "index"},
      {"zunri://localhost/a/b/", "a/b"},
      {"zunri://localhost/a%20b?x=1#f", "a b"},
      {"zunri://localhost//", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(asset_key(c.url), c.key);
  }
}

TEST(AssetEndpoint, BuiltInPageForEveryPath) {
  for (const char* url : {"zunri://localhost/", "zunri://localhost/index.html", "zunri://localhost/index",
                          "zunri://localhost/anything/else.png"}) {
    SCOPED_TRACE(url);
    auto response = serve_asset(url, only_index());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, kPage);
    EXPECT_EQ(response.headers.at("Content-Type"), "text/html");
    EXPECT_EQ(response.headers.at("Access-Control-Allow-Origin"), "zunri://localhost");
    EXPECT_EQ(response.headers.count("Content-Security-Policy"), 0U);
  }
}

// "a" is not found, so a.html is tried. "b/" has the key "b", and b/index.html is found.
TEST(AssetEndpoint, TriesKeyThenHtmlThenFolderIndex) {
  AssetLookup assets = [](std::string_view name) -> std::optional<std::string_view> {
    if (name == "a.html") return "A";
    if (name == "b/index.html") return "B";
    if (name == "style.css") return "C";
    if (name == "index.html") return kPage;
    return std::nullopt;
  };
  EXPECT_EQ(serve_asset("zunri://localhost/a", assets).body, "A");
  EXPECT_EQ(serve_asset("zunri://localhost/b/", assets).body, "B");
  auto css = serve_asset("zunri://localhost/style.css", assets);
  EXPECT_EQ(css.body, "C");
  EXPECT_EQ(css.headers.at("Content-Type"), "text/css");
}

// When nothing matches, not even index.html, the answer is status 500 with a body naming the key.
// It still carries the allow-origin header.
TEST(AssetEndpoint, NothingMatchesGivesStatus500) {
  auto response = serve_asset("zunri://localhost/missing", [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "asset not found: missing");
  EXPECT_EQ(response.headers.at("Access-Control-Allow-Origin"), "zunri://localhost");
}

// A doctype is recognized even after leading spaces and in any letter case. Content the detector
// does not recognize falls back to application/octet-stream.
TEST(AssetEndpoint, ContentTypeFromContentWhenTheNameSaysNothing) {
  EXPECT_EQ(detect_content_type("page", "  <!doctype HTML><p>"), "text/html");
  EXPECT_EQ(detect_content_type("blob", "\x89PNG\r\n\x1a\nrest"), "image/png");
  EXPECT_EQ(detect_content_type("blob", "plain"), "application/octet-stream");
}

}  // namespace
}  // namespace zunri::bridge
