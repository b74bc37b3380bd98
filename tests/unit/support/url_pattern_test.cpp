// URL patterns as the permission check uses them: the service origin + "/*" and
// + "/*?*", matched against page addresses. The public conformance suite covers the
// general behaviour; these cases pin down what the shell relies on.

#include "support/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace zunri::support {
namespace {

struct OriginCase {
  const char* origin;   // the service origin the patterns are built from
  const char* address;  // the calling page's address
  bool any_path;        // origin + "/*" matches
  bool any_query;       // origin + "/*?*" matches
};

constexpr OriginCase kOriginCases[] = {
    // The service's own pages, in every shape the bridge may report them.
    {"https://localhost:8443", "https://localhost:8443", true, true},
    {"https://localhost:8443", "https://localhost:8443/", true, true},
    {"https://localhost:8443", "https://localhost:8443/web/", true, true},
    {"https://localhost:8443", "https://localhost:8443/web/?buddy=desktop", true, true},
    {"https://localhost:8443", "https://localhost:8443/web/?buddy=desktop#top", true, true},
    {"https://localhost:8443", "https://localhost:8443/web/#section", true, true},
    {"https://localhost:8443", "https://localhost:8443/a/b/c.html?x=1&y=2", true, true},
    {"https://localhost:8443", "HTTPS://LOCALHOST:8443/web/", true, true},
    {"https://localhost:8443", "https://localhost:08443/web/", true, true},
    // Another scheme, port, host or host spelling is another origin.
    {"https://localhost:8443", "http://localhost:8443/web/", false, false},
    {"https://localhost:8443", "wss://localhost:8443/web/", false, false},
    {"https://localhost:8443", "https://localhost:8444/web/", false, false},
    {"https://localhost:8443", "https://localhost/web/", false, false},
    {"https://localhost:8443", "https://www.localhost:8443/web/", false, false},
    {"https://localhost:8443", "https://localhost.:8443/web/", false, false},
    {"https://localhost:8443", "https://127.0.0.1:8443/web/", false, false},
    // Look-alikes: the origin text inside credentials, path or query of another origin.
    {"https://localhost:8443", "https://localhost:8443@evil.example/web/", false, false},
    {"https://localhost:8443", "https://evil.example/https://localhost:8443/", false, false},
    {"https://localhost:8443", "https://evil.example/?https://localhost:8443/", false, false},
    {"https://localhost:8443", "https://localhost:8443.evil.example/", false, false},
    // Not URLs at all.
    {"https://localhost:8443", "", false, false},
    {"https://localhost:8443", "/web/", false, false},
    {"https://localhost:8443", "about:blank", false, false},
    // An origin on the default port: the explicit ":443" is the same origin.
    {"https://app.example.com", "https://app.example.com/web/", true, true},
    {"https://app.example.com", "https://app.example.com:443/web/?buddy=desktop", true, true},
    {"https://app.example.com", "https://app.example.com:8443/web/", false, false},
    {"https://app.example.com", "https://www.app.example.com/web/", false, false},
    {"https://app.example.com", "http://app.example.com/web/", false, false},
    {"https://app.example.com", "https://APP.Example.COM/web/", true, true},
};

TEST(UrlPattern, ServiceOriginPatternsCoverExactlyTheServiceOrigin) {
  for (const OriginCase& c : kOriginCases) {
    SCOPED_TRACE(std::string(c.origin) + " vs '" + c.address + "'");
    auto any_path = UrlPattern::create(std::string(c.origin) + "/*");
    auto any_query = UrlPattern::create(std::string(c.origin) + "/*?*");
    ASSERT_TRUE(any_path.ok()) << any_path.error();
    ASSERT_TRUE(any_query.ok()) << any_query.error();
    auto path_match = any_path->test(std::string(c.address));
    auto query_match = any_query->test(std::string(c.address));
    ASSERT_TRUE(path_match.ok()) << path_match.error();
    ASSERT_TRUE(query_match.ok()) << query_match.error();
    EXPECT_EQ(path_match.value(), c.any_path);
    EXPECT_EQ(query_match.value(), c.any_query);
  }
}

TEST(UrlPattern, ServiceOriginPatternsKeepTheOriginAndWildcardTheRest) {
  auto any_path = UrlPattern::create("https://localhost:8443/*");
  ASSERT_TRUE(any_path.ok()) << any_path.error();
  EXPECT_EQ(any_path->protocol(), "https");
  EXPECT_EQ(any_path->hostname(), "localhost");
  EXPECT_EQ(any_path->port(), "8443");
  EXPECT_EQ(any_path->username(), "*");
  EXPECT_EQ(any_path->password(), "*");
  EXPECT_EQ(any_path->pathname(), "/*");
  // A pattern string that stops in the path leaves the query and fragment open.
  EXPECT_EQ(any_path->search(), "*");
  EXPECT_EQ(any_path->hash(), "*");
  EXPECT_FALSE(any_path->has_regexp_groups());

  auto default_port = UrlPattern::create("https://app.example.com:443/*?*");
  ASSERT_TRUE(default_port.ok()) << default_port.error();
  EXPECT_EQ(default_port->port(), "");
  EXPECT_EQ(default_port->search(), "*");
}

TEST(UrlPattern, QuestionMarkAfterAWildcardIsAModifierNotTheQuery) {
  // In "/*?*" the '?' makes the first wildcard optional; the query is left out of the
  // pattern string and so matches anything, exactly as in "/*".
  auto pattern = UrlPattern::create("https://localhost:8443/*?*");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_EQ(pattern->pathname(), "/*?*");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
}

TEST(UrlPattern, ExecReportsWhatTheWildcardsMatched) {
  auto pattern = UrlPattern::create("https://localhost:8443/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  auto result = pattern->exec(std::string("https://localhost:8443/web/?buddy=desktop"));
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result.value().has_value());
  const UrlPatternResult& r = *result.value();
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(r.inputs[0]), "https://localhost:8443/web/?buddy=desktop");
  EXPECT_EQ(r.hostname.input, "localhost");
  EXPECT_TRUE(r.hostname.groups.empty());
  EXPECT_EQ(r.pathname.input, "/web/");
  ASSERT_EQ(r.pathname.groups.size(), 1u);
  EXPECT_EQ(r.pathname.groups[0].first, "0");
  EXPECT_EQ(r.pathname.groups[0].second, std::optional<std::string>("web/"));
  EXPECT_EQ(r.search.input, "buddy=desktop");
  ASSERT_EQ(r.search.groups.size(), 1u);
  EXPECT_EQ(r.search.groups[0].second, std::optional<std::string>("buddy=desktop"));
  EXPECT_EQ(r.hash.input, "");
}

TEST(UrlPattern, PagesGivenAsComponentsMatchLikeTheirAddresses) {
  auto pattern = UrlPattern::create("https://localhost:8443/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  UrlPatternInit page;
  page.protocol = "https:";
  page.hostname = "LOCALHOST";
  page.port = "8443";
  page.pathname = "/web/";
  page.search = "?buddy=desktop";
  EXPECT_EQ(pattern->test(page).value(), true);
  page.port = "443";
  EXPECT_EQ(pattern->test(page).value(), false);
  // A base URL makes no sense next to a dictionary: refused, not ignored.
  EXPECT_FALSE(pattern->test(page, std::string("https://localhost:8443/")).ok());
}

TEST(UrlPattern, MalformedPatternsAreErrorsNotExceptions) {
  const std::string deep_groups = "https://localhost:8443/(" + std::string(300, '(') + ")";
  const std::string deep_non_capturing = "https://localhost:8443/(" + [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "(?:";
    return text + "a" + std::string(300, ')');
  }() + ")";
  const std::string kMalformed[] = {
      "/web/*",                        // no protocol and no base URL
      "https://localhost:8443/(",      // unclosed group
      "https://localhost:8443/:",      // a name prefix without a name
      "https://localhost:8443/(\\m)",  // an escape script rejects
      "https://localhost:8443/:a/:a",  // a name used twice
      "https://local host:8443/*",     // not a hostname
      "https://localhost:99999/*",     // not a port
      deep_groups,                     // capturing groups inside a group
      deep_non_capturing,              // nesting beyond what the expression reader accepts
  };
  for (const std::string& text : kMalformed) {
    SCOPED_TRACE(text);
    auto pattern = UrlPattern::create(text);
    EXPECT_FALSE(pattern.ok());
  }
}

TEST(UrlPattern, InvalidUtf8IsReadAsReplacementCharacters) {
  auto pattern = UrlPattern::create(UrlPatternInit{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt, std::string("/a\xff"), std::nullopt, std::nullopt,
                                                   std::nullopt});
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_EQ(pattern->pathname(), "/a%EF%BF%BD");
  UrlPatternInit input;
  input.pathname = "/a\xef\xbf\xbd";
  EXPECT_EQ(pattern->test(input).value(), true);
}

TEST(UrlPattern, NormalizedTextOfTextThatCanonicalizesToNothingCompilesAgain) {
  // The newline canonicalizes to nothing; the two wildcards must still be written so
  // that the text reads back as the same pattern (found by fuzzing: "**+" did not).
  UrlPatternInit init;
  init.hash = "*\n*+";
  auto pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_EQ(pattern->hash(), "*(.*)+");
  UrlPatternInit again;
  again.hash = pattern->hash();
  auto recompiled = UrlPattern::create(again);
  ASSERT_TRUE(recompiled.ok()) << recompiled.error();
  EXPECT_EQ(recompiled->hash(), pattern->hash());
}

TEST(UrlPattern, RunawayBacktrackingEndsInAnError) {
  // Exponential backtracking: the engine's work budget stops it instead of the caller.
  UrlPatternInit init;
  init.pathname = "/((?:a|a)*)b";
  auto pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  UrlPatternInit input;
  input.pathname = "/" + std::string(60, 'a');
  auto result = pattern->exec(input);
  EXPECT_FALSE(result.ok());

  // A row of "**" is a row of nested repetitions that can never end in ".0" on an empty
  // username (found by fuzzing: it ran for seconds). It must end, without a match.
  UrlPatternInit rows;
  rows.username = std::string(48, '*') + ".0";
  auto row_pattern = UrlPattern::create(rows);
  ASSERT_TRUE(row_pattern.ok()) << row_pattern.error();
  auto row_result = row_pattern->exec(UrlPatternInit{});
  EXPECT_TRUE(!row_result.ok() || !row_result.value().has_value());
}

}  // namespace
}  // namespace zunri::support
