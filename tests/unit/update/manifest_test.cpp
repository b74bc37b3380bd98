/*
 * Tests how a response body becomes an UpdateManifest in two steps. read_manifest_json turns the
 * text into a JSON document, and interpret_manifest then checks its shape, version, dates and
 * download entries. The table test sends whole bodies through both steps with a local helper and
 * checks only pass or fail. Other tests pin the resulting fields, how request_address fills
 * placeholders in an endpoint template from PlatformFacts and the current version, and how
 * encode_version percent-encodes bytes.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/update_service.h"

namespace zunri::update {
namespace {

// Chains both steps. A reading failure is prefixed with "not JSON: ", and an interpretation
// failure is returned as interpret_manifest gave it, so either one makes a table row invalid.
Result<UpdateManifest> interpret(std::string_view body) {
  auto document = read_manifest_json(body);
  if (!document) return fail("not JSON: " + document.error());
  return interpret_manifest(*document);
}

// Holds one platform entry with both required fields, reused wherever a test needs a valid
// platforms table.
constexpr const char* kEntry = R"({"url":"https://h/f.zip","signature":"c2ln"})";

TEST(Manifest, ValidAndInvalidShapes) {
  struct Case {
    std::string body;
    bool valid;
  };
  const std::string entry = kEntry;
  // Each leading v is dropped, but what is left must be a full three-part version without leading
  // zeros. A name key stands in for version, but having both fails. Duplicate known keys fail,
  // while duplicate unknown keys pass, even nested inside an entry. pub_date must be null or a
  // full timestamp on a real calendar day. Without platforms, or with platforms set to null, the
  // top-level url and signature are both required. Platforms must be an object of objects, each
  // with url and signature, and a stray top-level url is ignored once platforms is present.
  const Case cases[] = {
      {R"({"version":"0.2.0","platforms":{"windows-x86_64":)" + entry + "}}", true},
      {R"({"version":"v0.2.0","platforms":{}})", true},
      {R"({"version":"vvv1.2.3-rc.1+b.7","platforms":{}})", true},
      {R"({"name":"0.2.0","platforms":{}})", true},
      {R"({"version":"0.2","platforms":{}})", false},
      {R"({"version":"01.2.0","platforms":{}})", false},
      {R"({"version":2,"platforms":{}})", false},
      {R"({"platforms":{}})", false},
      {R"({"version":"0.2.0","name":"0.2.0","platforms":{}})", false},
      {R"({"version":"0.2.0","version":"0.2.0","platforms":{}})", false},
      {R"({"version":"0.2.0","platforms":{},"platforms":{}})", false},
      {R"({"version":"0.2.0","notes":"a","notes":"b","platforms":{}})", false},
      {R"({"version":"0.2.0","extra":1,"extra":2,"platforms":{}})", true},
      {R"({"version":"0.2.0","platforms":{"k":{"url":"https://h/a","url":"https://h/b","signature":"s"}}})",
       false},
      {R"({"version":"0.2.0","platforms":{"k":{"url":"https://h/a","signature":"s","x":1,"x":2}}})", true},
      {R"({"version":"0.2.0","platforms":{"k":{"url":"https://h/a","signature":"s","deep":{"url":1,"url":2}}}})",
       true},
      {R"({"version":"0.2.0","pub_date":"2024-05-01T10:00:00Z","platforms":{}})", true},
      {R"({"version":"0.2.0","pub_date":"2024-05-01T10:00:00.123+02:00","platforms":{}})", true},
      {R"({"version":"0.2.0","pub_date":null,"notes":null,"platforms":{}})", true},
      {R"({"version":"0.2.0","pub_date":"2024-05-01","platforms":{}})", false},
      {R"({"version":"0.2.0","pub_date":"yesterday","platforms":{}})", false},
      {R"({"version":"0.2.0","pub_date":"2024-02-30T10:00:00Z","platforms":{}})", false},
      {R"({"version":"0.2.0","pub_date":5,"platforms":{}})", false},
      {R"({"version":"0.2.0","notes":5,"platforms":{}})", false},
      {R"({"version":"0.2.0","url":"https://h/f.zip","signature":"s"})", true},
      {R"({"version":"0.2.0","url":"https://h/f.zip"})", false},
      {R"({"version":"0.2.0","signature":"s"})", false},
      {R"({"version":"0.2.0","platforms":null,"url":"https://h/f.zip","signature":"s"})", true},
      {R"({"version":"0.2.0","url":"not a url","signature":"s"})", false},
      {R"({"version":"0.2.0","platforms":{"k":{"url":"https://h/a"}}})", false},
      {R"({"version":"0.2.0","platforms":{"k":{"signature":"s"}}})", false},
      {R"({"version":"0.2.0","platforms":{"k":"https://h/a"}})", false},
      {R"({"version":"0.2.0","platforms":[]})", false},
      {R"({"version":"0.2.0","platforms":{},"url":7})", true},
      {R"(["version","0.2.0"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto manifest = interpret(c.body);
    // On a mismatch the interpreter's own error is printed; the text is empty when the body was
    // accepted.
    EXPECT_EQ(manifest.ok(), c.valid) << (manifest.ok() ? "" : manifest.error());
  }
}

// Reading needs exactly one complete JSON value. Empty or blank input, markup, a truncated object,
// text after the value and a partial literal all fail, while whitespace around a single object is
// allowed.
TEST(Manifest, BodiesThatAreNotJsonFailReading) {
  for (std::string_view body : {"", "   ", "<html>", "{\"version\":", "{} x", "nul"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(read_manifest_json(body).ok());
  }
  EXPECT_TRUE(read_manifest_json(" {} \n").ok());
}

// The body gives both a platforms table and a top-level url and signature. The platforms entry is
// the one kept, everywhere is false, and both leading v of vv0.2.0 are removed.
TEST(Manifest, LeadingVsAreRemovedAndPlatformsWinOverTopLevel) {
  auto manifest = interpret(R"({"version":"vv0.2.0","url":"https://top/x","signature":"top",
    "notes":"n","pub_date":"2024-05-01T10:00:00Z","platforms":{"windows-x86_64":)" +
                            std::string(kEntry) + "}}");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version.to_string(), "0.2.0");
  EXPECT_FALSE(manifest->everywhere);
  ASSERT_TRUE(manifest->platforms);
  EXPECT_EQ(manifest->platforms->at("windows-x86_64").url, "https://h/f.zip");
  EXPECT_EQ(manifest->platforms->at("windows-x86_64").signature, "c2ln");
  EXPECT_EQ(manifest->notes, "n");
  EXPECT_EQ(manifest->pub_date, "2024-05-01T10:00:00Z");
}

TEST(RequestAddress, PlaceholdersAreReplacedInOrder) {
  PlatformFacts facts;
  facts.target = "windows";
  facts.architecture = "x86_64";
  facts.package_kind = PackageKind::nsis;
  // Every occurrence of each placeholder is replaced, {{target}} twice here. The current version
  // goes in percent-encoded, so 1.0.0+build becomes 1.0.0%2Bbuild.
  auto address = request_address(
      "https://u.example/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}?t={{target}}", "1.0.0+build",
      facts);
  ASSERT_TRUE(address.ok()) << address.error();
  EXPECT_EQ(*address, "https://u.example/windows/x86_64/nsis/1.0.0%2Bbuild?t=windows");

  // With no package kind, {{bundle_type}} becomes unknown. An address with no placeholders passes
  // through unchanged, port and path included.
  facts.package_kind = PackageKind::none;
  address = request_address("https://u.example/{{bundle_type}}", "0.1.1", facts);
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(*address, "https://u.example/unknown");

  address = request_address("https://localhost:8443/desktop/latest.json", "0.1.1", facts);
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(*address, "https://localhost:8443/desktop/latest.json");
}

TEST(RequestAddress, AnAddressThatNoLongerParsesFails) {
  PlatformFacts facts;
  facts.target = "host:notaport";
  facts.architecture = "x86_64";
  // The filled-in address is parsed again. A target of host:notaport puts a non-numeric port into
  // the authority, so the call returns an error instead of a malformed address.
  EXPECT_FALSE(request_address("https://{{target}}/", "0.1.1", facts).ok());
}

TEST(EncodeVersion, EncodesControlsPlusAndHighBytes) {
  // Control bytes, DEL, the plus sign and bytes above 0x7F each become an uppercase %XX, one per
  // byte. Dots, hyphens, letters and a plain space are left as they are.
  EXPECT_EQ(encode_version("1.0.0+build"), "1.0.0%2Bbuild");
  EXPECT_EQ(encode_version("1.0.0-rc.1"), "1.0.0-rc.1");
  EXPECT_EQ(encode_version(std::string("a\x01\x7f\xc3\xa9 b")), "a%01%7F%C3%A9 b");
}

}  // namespace
}  // namespace zunri::update
