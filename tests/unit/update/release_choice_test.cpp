/*
 * Tests choose_release, which takes an interpreted manifest, the running version, the platform and
 * a downgrade flag. It returns an error, no update, or an AvailableUpdate. Each body is written as
 * JSON text and passed through read_manifest_json and interpret_manifest first, so every case
 * starts from a parsed manifest. platform_key_candidates is tested directly for the lookup order
 * behind the entry choice.
 */
#include "update/release_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zunri::update {
namespace {

using ::testing::HasSubstr;

// Defaults to a 64-bit Windows build with the nsis package kind, the platform most cases use.
PlatformFacts windows(PackageKind kind = PackageKind::nsis) {
  return PlatformFacts{"windows", "x86_64", kind};
}

support::Version version(const std::string& text) {
  auto parsed = support::parse_version(text);
  // A text that fails to parse marks the test failed but still returns a default Version, so the
  // caller keeps running and reports any further mismatches.
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : support::Version{};
}

// A manifest as an endpoint would send it, read the way the check reads it.
UpdateManifest manifest_of(const std::string& body) {
  auto document = read_manifest_json(body);
  EXPECT_TRUE(document.ok()) << body;
  // On a reading or interpretation failure an empty manifest is returned instead of aborting, so
  // choose_release still runs and its outcome is reported too.
  if (!document) return {};
  auto manifest = interpret_manifest(*document);
  EXPECT_TRUE(manifest.ok()) << (manifest.ok() ? "" : manifest.error());
  return manifest.ok() ? *manifest : UpdateManifest{};
}

// Wraps a version and raw platforms JSON into a full body with fixed notes and pub_date values,
// which later assertions compare against.
std::string manifest(const std::string& version, const std::string& platforms) {
  return R"({"version":")" + version + R"(","notes":"n","pub_date":"2024-05-01T10:00:00Z","platforms":)" +
         platforms + "}";
}
std::string entry(const std::string& url, const std::string& signature) {
  return R"({"url":")" + url + R"(","signature":")" + signature + R"("})";
}

// By default the running version is 0.1.1, the platform is windows with nsis, and downgrades are
// off; each test overrides only what it varies.
Result<std::optional<AvailableUpdate>> choose(const std::string& body, const std::string& current = "0.1.1",
                                              PlatformFacts platform = windows(),
                                              bool allow_downgrades = false) {
  return choose_release(manifest_of(body), version(current), platform, allow_downgrades);
}

TEST(ReleaseChoice, NewerReleaseIsOfferedWithThePlatformEntry) {
  // v0.2.0 is reported without its v, and notes and pub_date come through from the top level of
  // the manifest.
  auto result =
      choose(manifest("v0.2.0", R"({"windows-x86_64":)" + entry("https://dl/plain.zip", "c2ln") + "}"));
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

TEST(ReleaseChoice, PackageKindEntryWinsOverThePlainOne) {
  // For an nsis build, the windows-x86_64-nsis entry is preferred over windows-x86_64 when both
  // are present.
  const std::string body =
      manifest("0.2.0", R"({"windows-x86_64":)" + entry("https://dl/plain.zip", "a") +
                            R"(,"windows-x86_64-nsis":)" + entry("https://dl/nsis.zip", "b") + "}");
  auto result = choose(body);
  ASSERT_TRUE(result.ok() && *result);
  EXPECT_EQ((*result)->download_url, "https://dl/nsis.zip");
  // An unpackaged build asks only for the plain key.
  result = choose(body, "0.1.1", windows(PackageKind::none));
  ASSERT_TRUE(result.ok() && *result);
  EXPECT_EQ((*result)->download_url, "https://dl/plain.zip");
}

TEST(ReleaseChoice, NoMatchingPlatformNamesTheKeysTried) {
  // When no key matches, the result is an error that names every candidate key, not an empty
  // result.
  auto result = choose(manifest("0.2.0", "{}"));
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("windows-x86_64-nsis"));
  EXPECT_THAT(result.error(), HasSubstr("windows-x86_64"));
}

TEST(ReleaseChoice, TopLevelUrlAndSignatureServeEveryPlatform) {
  // With no platforms table, the top-level url and signature are used even though this build's
  // keys would find nothing.
  auto result = choose(R"({"version":"0.2.0","url":"https://dl/all.zip","signature":"s"})");
  ASSERT_TRUE(result.ok() && *result);
  EXPECT_EQ((*result)->download_url, "https://dl/all.zip");
}

TEST(ReleaseChoice, VersionDecision) {
  struct Case {
    const char* version;
    bool offered;
  };
  // Against 0.1.1, the same version with or without a leading v is not offered, and neither is an
  // older one. A pre-release of the same version counts as older, a +1 build suffix counts as
  // newer, and a pre-release of a higher patch is newer.
  const Case cases[] = {
      {"0.2.0", true},         {"0.1.1", false},  {"v0.1.1", false},     {"0.1.0", false},
      {"0.1.1-beta.1", false}, {"0.1.1+1", true}, {"0.1.2-alpha", true}, {"1.0.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto result = choose(manifest(c.version, R"({"windows-x86_64":)" + entry("https://d/f", "s") + "}"));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->has_value(), c.offered);
  }
}

TEST(ReleaseChoice, BuildMetadataOrdersReleasesOfTheSameVersion) {
  // Build metadata takes part in the comparison. 1.2.0+2 is offered over 1.2.0+1, is withheld from
  // 1.2.0+3, and keeps its +2 in the reported version.
  const std::string body = manifest("1.2.0+2", R"({"windows-x86_64":)" + entry("https://d/f", "s") + "}");
  auto offered = choose(body, "1.2.0+1");
  ASSERT_TRUE(offered.ok());
  EXPECT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "1.2.0+2");
  auto not_offered = choose(body, "1.2.0+3");
  ASSERT_TRUE(not_offered.ok());
  EXPECT_FALSE(not_offered->has_value());
}

TEST(ReleaseChoice, WithDowngradesAllowedAnyOtherVersionIsOffered) {
  struct Case {
    const char* version;
    bool offered;
  };
  // With downgrades allowed, any version different from the current one is offered: older,
  // pre-release and build-suffixed versions alike. The exact same version, with or without v, is
  // still not offered.
  const Case cases[] = {
      {"0.2.0", true},   {"0.1.0", true},  {"0.1.1-beta.1", true},
      {"0.1.1+1", true}, {"0.1.1", false}, {"v0.1.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto result = choose(manifest(c.version, R"({"windows-x86_64":)" + entry("https://d/f", "s") + "}"),
                         "0.1.1", windows(), /*allow_downgrades=*/true);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->has_value(), c.offered);
  }
}

TEST(PlatformKeys, PackagedBuildTriesKindFirst) {
  // The package kind only adds a more specific key in front. The plain target-arch key stays the
  // last candidate in each case, and the only one when there is no package kind.
  EXPECT_EQ(platform_key_candidates(windows(PackageKind::nsis)),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_key_candidates(windows(PackageKind::msi)),
            (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
  EXPECT_EQ(platform_key_candidates(windows(PackageKind::none)),
            (std::vector<std::string>{"windows-x86_64"}));
}

}  // namespace
}  // namespace zunri::update
