/*
 * Checks the built-in index page and the asset lookup. The page must redirect at once to the
 * configured web app address and carry no script and no unfilled placeholder. It must also be the
 * only asset, found by its exact name.
 */
#include "app/builtin_assets.h"

#include <gtest/gtest.h>

#include "app/app_context.h"

namespace zunri::app {
namespace {

// On a config parse failure, the test failure is recorded and an empty address is returned, so the
// page checks still run.
std::string web_app_url() {
  auto config = parse_config(compiled_app_inputs().app_json, compiled_build_settings());
  EXPECT_TRUE(config.ok()) << config.error();
  return config.ok() ? config->web_app_url : std::string();
}

TEST(BuiltinPage, ForwardsAtOnceToTheWebApp) {
  const std::string_view page = builtin_index_html();
  const std::string url = web_app_url();
  const std::string expected_parts[] = {
      "<!DOCTYPE html>",
      "<html lang=\"en\">",
      "<meta charset=\"utf-8\">",
      "<title>Zunri</title>",
      "<meta http-equiv=\"refresh\" content=\"0; url=" + url + "\">",
      "<body style=\"margin:0;background:#0c0a18;color:#ddd;font:15px "
      "system-ui;display:grid;place-items:center;height:100vh\">",
      "<p>Opening Zunri\u2026 <a href=\"" + url + "\" style=\"color:#c4b5fd\">Open</a></p>",
  };
  for (const auto& part : expected_parts) {
    SCOPED_TRACE(part);
    EXPECT_NE(page.find(part), std::string_view::npos);
  }
  EXPECT_EQ(page.find("<script"), std::string_view::npos);
  EXPECT_EQ(page.find("@ZUNRI"), std::string_view::npos);  // every placeholder filled
  // The page's own text is fixed; only the two copies of the address vary with the origin.
  EXPECT_EQ(page.size(), 436 + 2 * url.size());
}

TEST(BuiltinPage, IsTheOnlyAsset) {
  ASSERT_TRUE(find_builtin_asset("index.html").has_value());
  EXPECT_EQ(*find_builtin_asset("index.html"), builtin_index_html());
  // Matching is exact: a leading slash, a parent-directory prefix, a shortened extension and the
  // empty key are all rejected.
  for (const char* key : {"", "/index.html", "index", "index.htm", "favicon.ico", "../index.html"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(find_builtin_asset(key).has_value());
  }
}

}  // namespace
}  // namespace zunri::app
