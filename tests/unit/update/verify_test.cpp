/*
 * Tests verify_package and decode_signature against minisign signatures made with keys that are
 * created once per suite in a scratch directory. The fixture writes one package file and signs it
 * with a chosen trusted comment, in prehashed or legacy form. It then puts the base64 of the whole
 * signature file into an AvailableUpdate with an announced version and checks the returned Status.
 * The cases cover binding the version through the trusted comment, a key mismatch, tampered bytes
 * or comments, and malformed signature and public-key texts, with exact error strings where the
 * case gives one.
 */
#include "update/verify.h"

#include <gtest/gtest.h>

#include "update/minisign.h"
#include "update_test_support.h"

namespace zunri::update {
namespace {

using namespace testing;

class Verify : public ::testing::Test {
 protected:
  // The keys and the package are shared by every test in the suite. Teardown deletes them in
  // reverse order, so the keys go before the directory that holds them.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir();
    key_ = new MinisignKey(scratch_->path(), "key");
    other_key_ = new MinisignKey(scratch_->path(), "other");
    write_file(*scratch_ / "package.exe", "MZ this stands for a setup program\n");
  }
  static void TearDownTestSuite() {
    delete other_key_;
    delete key_;
    delete scratch_;
  }

  // update.signature is the base64 of the full signature file text, not of raw signature bytes.
  // current_version is always 0.1.1.
  static AvailableUpdate update_for(const std::string& signature_file, std::string version) {
    AvailableUpdate update;
    update.version = std::move(version);
    update.current_version = "0.1.1";
    update.signature = base64(signature_file);
    return update;
  }
  // Verified with the key this suite signs with.
  static Status verify(const AvailableUpdate& update, std::string_view bytes) {
    return verify_package(update, key_->pubkey_text(), bytes);
  }
  static std::string package() { return read_file(*scratch_ / "package.exe"); }
  // A null key signs with key_, the key verify() trusts. Passing other_key_ produces a signature
  // that verify() must refuse.
  static std::string sign(const std::string& comment, bool legacy, const MinisignKey* key = nullptr) {
    return (key ? *key : *key_).sign(*scratch_ / "package.exe", comment, legacy);
  }

  static ScratchDir* scratch_;
  static MinisignKey* key_;
  static MinisignKey* other_key_;
};
ScratchDir* Verify::scratch_ = nullptr;
MinisignKey* Verify::key_ = nullptr;
MinisignKey* Verify::other_key_ = nullptr;

TEST_F(Verify, BothFormsWithAndWithoutSignedVersion) {
  struct Case {
    const char* comment;
    bool legacy;
    const char* announced;
    bool accepted;
  };
  // These cases expect a comment with no version field to be accepted whatever version is
  // announced. Leading "v"s are ignored, and build metadata and pre-release tags must match
  // exactly. Only the first version field counts, so 9.9.9 after 0.2.0 is ignored. "xversion:" is
  // not a version field.
  const Case cases[] = {
      {"timestamp:1700000000\tfile:package.exe", false, "0.2.0", true},
      {"timestamp:1700000000\tfile:package.exe", true, "0.2.0", true},
      {"timestamp:1\tversion:0.2.0", false, "0.2.0", true},
      {"version:0.2.0", true, "0.2.0", true},
      {"version:v0.2.0", false, "0.2.0", true},
      {"version:vv0.2.0+b.1", false, "0.2.0+b.1", true},
      {"version:0.2.1", false, "0.2.0", false},
      {"version:0.2.0+b.2", true, "0.2.0+b.1", false},
      {"version:0.2.0-rc.1", false, "0.2.0", false},
      {"a\tversion:0.2.0\tversion:9.9.9", false, "0.2.0", true},
      {"version:not-semver", false, "0.2.0", false},
      {"xversion:9.9.9", false, "0.2.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comment) + (c.legacy ? " legacy" : " prehashed"));
    auto status = verify(update_for(sign(c.comment, c.legacy), c.announced), package());
    EXPECT_EQ(status.ok(), c.accepted) << (status.ok() ? "" : status.error());
  }
}

TEST_F(Verify, SignedVersionMismatchNamesBothVersions) {
  // The signed "v0.2.1" appears as 0.2.1 in the message.
  auto status = verify(update_for(sign("version:v0.2.1", false), "0.2.0"), package());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(
      status.error(),
      "The update was signed for version 0.2.1 but the update endpoint announced version 0.2.0. The endpoint "
      "response may have been tampered with to force installing a different release.");
}

TEST_F(Verify, PrehashedAndLegacySignaturesDiffer) {
  // The prehashed form carries "ED", the legacy form "Ed": both verify (above), and the
  // decoder tells them apart.
  auto prehashed = decode_signature(base64(sign("c", false)));
  auto legacy = decode_signature(base64(sign("c", true)));
  ASSERT_TRUE(prehashed.ok() && legacy.ok());
  EXPECT_TRUE(prehashed->prehashed);
  EXPECT_FALSE(legacy->prehashed);
}

TEST_F(Verify, AnotherKeyIsRefusedByKeyId) {
  auto status = verify(update_for(sign("c", false, other_key_), "0.2.0"), package());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "The signature was created with a different key than the one provided");
}

TEST_F(Verify, TamperedFileFails) {
  for (bool legacy : {false, true}) {
    std::string tampered = package();
    // Flipping one bit of byte 5 changes the package body while keeping its length. Both signature
    // forms must reject it.
    tampered[5] ^= 1;
    auto status = verify(update_for(sign("c", legacy), "0.2.0"), tampered);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The signature verification failed");
  }
}

TEST_F(Verify, HtmlPageInsteadOfThePackageFails) {
  auto status = verify(update_for(sign("c", false), "0.2.0"), "<html><body>Not found</body></html>");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "The signature verification failed");
}

TEST_F(Verify, TamperedTrustedCommentFailsTheGlobalSignature) {
  std::string file = sign("version:0.2.0", false);
  size_t at = file.find("version:0.2.0");
  ASSERT_NE(at, std::string::npos);
  // The replacement is 13 characters, the exact length of "version:0.2.0". The announced version
  // is also 0.2.1, so the version check passes and only the global signature over the trusted
  // comment can fail.
  file.replace(at, 13, "version:0.2.1");
  auto status = verify(update_for(file, "0.2.1"), package());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "The signature verification failed");
}

// getline splits on '\n' only, so each line keeps any '\r' it had.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// end is appended after every part, including the last one.
std::string join(const std::vector<std::string>& parts, const char* end = "\n") {
  std::string out;
  for (const auto& part : parts) out += part + end;
  return out;
}

TEST_F(Verify, MalformedSignatureTexts) {
  auto good = lines(sign("version:0.2.0", false));
  // The file has four lines: the untrusted comment, the base64 signature, the trusted comment and
  // the base64 global signature.
  ASSERT_EQ(good.size(), 4u);
  std::string sig_bytes = *decode_base64(good[1]);
  std::string wrong_algorithm = sig_bytes;
  // Byte 1 is the second character of the algorithm tag ("ED" or "Ed"), so 'x' makes the tag
  // unknown.
  wrong_algorithm[1] = 'x';
  struct Case {
    const char* name;
    std::string signature;  // already the base64 of the file text, except where noted
    std::string expected;
  };
  const Case cases[] = {
      {"not base64", "%%%not base64%%%", ""},
      {"base64 of non-text", base64("\xff\xfe\x80"), ""},
      {"three lines", base64(join({good[0], good[1], good[2]})), std::string(kInvalidEncoding)},
      {"empty", base64(""), std::string(kInvalidEncoding)},
      {"line 2 not base64", base64(join({good[0], "!!!", good[2], good[3]})), std::string(kInvalidEncoding)},
      {"line 2 short", base64(join({good[0], base64(sig_bytes.substr(0, 73)), good[2], good[3]})),
       std::string(kInvalidEncoding)},
      {"line 3 without prefix", base64(join({good[0], good[1], "trusted comment:x", good[3]})),
       std::string(kInvalidEncoding)},
      {"line 3 short", base64(join({good[0], good[1], "trusted", good[3]})), std::string(kInvalidEncoding)},
      {"line 4 long", base64(join({good[0], good[1], good[2], base64(std::string(65, 'a'))})),
       std::string(kInvalidEncoding)},
      {"algorithm", base64(join({good[0], base64(wrong_algorithm), good[2], good[3]})),
       std::string(kUnsupportedAlgorithm)},
      {"CRLF and extra lines still verify",
       base64(join({good[0], good[1], good[2], good[3], "junk", "more"}, "\r\n")), "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature is overwritten next, so each case's text reaches verify unchanged. An empty
    // expected only requires failure, and "ok" requires success.
    AvailableUpdate update = update_for("", "0.2.0");
    update.signature = c.signature;
    auto status = verify(update, package());
    if (c.expected == "ok") {
      EXPECT_TRUE(status.ok()) << status.error();
      continue;
    }
    ASSERT_FALSE(status.ok());
    if (!c.expected.empty()) {
      EXPECT_EQ(status.error(), c.expected);
    }
  }
}

TEST_F(Verify, MalformedPublicKeys) {
  auto good = lines(read_file(key_->pub()));
  ASSERT_EQ(good.size(), 2u);
  std::string key_bytes = *decode_base64(good[1]);
  std::string big_d = key_bytes;
  // Turning "Ed" into "ED" gives the key the prehashed tag, which the "ED accepted" case expects
  // to verify.
  big_d[1] = 'D';
  std::string wrong = key_bytes;
  wrong[0] = 'X';
  struct Case {
    const char* name;
    std::string pubkey;
    std::string expected;
  };
  const Case cases[] = {
      {"not base64", "this is not base64", ""},
      {"one line", base64(good[0] + "\n"), std::string(kInvalidEncoding)},
      {"key too short", base64(good[0] + "\n" + base64(key_bytes.substr(0, 41)) + "\n"),
       std::string(kInvalidEncoding)},
      {"algorithm", base64(good[0] + "\n" + base64(wrong) + "\n"), std::string(kUnsupportedAlgorithm)},
      {"ED accepted", base64(good[0] + "\n" + base64(big_d) + "\n"), "ok"},
  };
  std::string signature = sign("c", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvailableUpdate update = update_for(signature, "0.2.0");
    // verify_package is called directly because every case supplies its own public key text
    // instead of key_.
    auto status = verify_package(update, c.pubkey, package());
    if (c.expected == "ok") {
      EXPECT_TRUE(status.ok()) << status.error();
      continue;
    }
    ASSERT_FALSE(status.ok());
    if (!c.expected.empty()) {
      EXPECT_EQ(status.error(), c.expected);
    }
  }
}

}  // namespace
}  // namespace zunri::update
