#include "support/semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace zunri::support {
namespace {

Version v(const char* text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? *parsed : Version{};
}

TEST(Semver, ParsesValidVersionsToCanonicalText) {
  struct Case {
    const char* text;
    uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  const Case cases[] = {
      {"0.1.1", 0, 1, 1, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, {}, {"21AF26D3----117B344092BD"}},
      {"1.2.3+001", 1, 2, 3, {}, {"001"}},  // leading zeros are fine in build metadata
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_version(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->major, c.major);
    EXPECT_EQ(parsed->minor, c.minor);
    EXPECT_EQ(parsed->patch, c.patch);
    EXPECT_EQ(parsed->pre_release, c.pre);
    EXPECT_EQ(parsed->build, c.build);
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

TEST(Semver, RefusesInvalidVersions) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.03",
                           "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a..b", "1.2.3-a_b",
                           "1.2.3+a b", "1.2.3-ä", "-1.2.3", "1.-2.3", "1.2.x", "18446744073709551616.0.0", "1..3",
                           "1.2.3+b+c"}) {
    SCOPED_TRACE(text);
    auto parsed = parse_version(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("invalid version"), std::string::npos) << parsed.error();
  }
}

// Each version has lower precedence than the next one.
TEST(Semver, PrecedenceFollowsTheStandardOrdering) {
  const char* ordered[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                           "1.0.1",            "1.1.0",         "1.10.0",           "2.0.0",
                           "2.1.0",            "2.1.1",         "10.0.0"};
  const std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
      EXPECT_EQ(compare_precedence(v(ordered[i]), v(ordered[j])), i <=> j);
    }
  }
}

TEST(Semver, PrecedenceIgnoresBuildMetadata) {
  EXPECT_EQ(compare_precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("1.0.0"), v("1.0.0+1")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("1.0.0-rc.1+9"), v("1.0.0-rc.1")), std::strong_ordering::equal);
}

TEST(Semver, NumericPreReleaseIdentifiersCompareByValueWithoutOverflow) {
  EXPECT_EQ(compare_precedence(v("1.0.0-99999999999999999999998"), v("1.0.0-99999999999999999999999")),
            std::strong_ordering::less);
  EXPECT_EQ(compare_precedence(v("1.0.0-100000000000000000000000"), v("1.0.0-99999999999999999999999")),
            std::strong_ordering::greater);
}

// Each version is older than the next one in the release order of the update check.
TEST(Semver, ReleaseOrderLetsBuildMetadataDecideTies) {
  const char* ordered[] = {"1.2.0-rc.1+9", "1.2.0",     "1.2.0+0",   "1.2.0+00", "1.2.0+1",   "1.2.0+2",
                           "1.2.0+2.0",    "1.2.0+10",  "1.2.0+010", "1.2.0+A",  "1.2.0+a",   "1.2.0+a.1",
                           "1.2.0+b",      "1.2.1-0",   "1.2.1"};
  const std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
      EXPECT_EQ(compare_release_order(v(ordered[i]), v(ordered[j])), i <=> j);
      EXPECT_EQ(is_newer_release(v(ordered[i]), v(ordered[j])), i > j);
    }
  }
}

TEST(Semver, BuildMetadataOrderOnItsOwn) {
  using L = std::vector<std::string>;
  EXPECT_EQ(compare_build_metadata(L{}, L{"0"}), std::strong_ordering::less);   // none ranks below any
  EXPECT_EQ(compare_build_metadata(L{"1"}, L{"01"}), std::strong_ordering::less);  // fewer leading zeros first
  EXPECT_EQ(compare_build_metadata(L{"9"}, L{"10"}), std::strong_ordering::less);  // by value, not text
  EXPECT_EQ(compare_build_metadata(L{"999"}, L{"a"}), std::strong_ordering::less);  // numeric below alphanumeric
  EXPECT_EQ(compare_build_metadata(L{"a", "b"}, L{"a", "b"}), std::strong_ordering::equal);
}

TEST(Semver, SameVersionIsNotNewer) {
  EXPECT_FALSE(is_newer_release(v("0.1.1"), v("0.1.1")));
  EXPECT_FALSE(is_newer_release(v("0.1.0"), v("0.1.1")));
  EXPECT_TRUE(is_newer_release(v("0.1.2"), v("0.1.1")));
  EXPECT_TRUE(is_newer_release(v("0.1.1+1"), v("0.1.1")));
}

TEST(Semver, StripLeadingVRemovesEveryLeadingVOnly) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  const Case cases[] = {
      {"v0.2.0", "0.2.0"},
      {"vvv1.2.3-rc.1+b.7", "1.2.3-rc.1+b.7"},
      {"0.2.0", "0.2.0"},
      {"v", ""},
      {"", ""},
      {"V1.0.0", "V1.0.0"},
      {"1.0.0-v1", "1.0.0-v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(strip_leading_v(c.text), c.stripped);
  }
}

}  // namespace
}  // namespace zunri::support
