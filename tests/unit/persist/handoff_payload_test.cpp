/*
 * Checks the handoff payload codec. decode_handoff turns a kind and a payload into a working
 * folder plus arguments: kind 1543 splits fields on NUL bytes, and kind 1542 splits on '|' and
 * stops at the first NUL. Any other kind gives nothing. encode_handoff writes the 1543 form, and
 * utf8_lossy replaces each maximal ill-formed UTF-8 part with U+FFFD, which decoding applies to
 * the folder and to each argument.
 */
#include "persist/handoff_payload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zunri::persist {
namespace {

using namespace std::string_literals;

struct PayloadCase {
  const char* name;
  uint64_t kind;
  std::string payload;
  std::optional<Handoff> decoded;
};

TEST(HandoffPayload, DecodesBothFormatsAndIgnoresOtherValues) {
  const PayloadCase cases[] = {
      {"1543 with arguments", 1543, "/home/ana\0/usr/bin/zunri\0--flag\0file.txt"s,
       Handoff{"/home/ana", {"/usr/bin/zunri", "--flag", "file.txt"}}},
      {"1543 with empty arguments", 1543, "/home/ana\0/usr/bin/zunri\0\0"s, Handoff{"/home/ana", {"/usr/bin/zunri", "", ""}}},
      {"1543 with non-ASCII text", 1543, "/home/zoë/写真\0C:\\Program Files\\Zunri\\zunri.exe\0ünïcødé 🐧"s,
       Handoff{"/home/zoë/写真", {"C:\\Program Files\\Zunri\\zunri.exe", "ünïcødé 🐧"}}},
      {"1543 keeps a pipe inside an argument", 1543, "/tmp\0a|b"s, Handoff{"/tmp", {"a|b"}}},
      {"1543 directory only", 1543, "/tmp", Handoff{"/tmp", {}}},
      {"1543 empty payload", 1543, "", Handoff{"", {}}},
      {"1543 empty directory", 1543, "\0zunri"s, Handoff{"", {"zunri"}}},
      {"1542 with the 0x00", 1542, "/home/ana|zunri|--flag\0ignored|rest"s, Handoff{"/home/ana", {"zunri", "--flag"}}},
      {"1542 without the 0x00", 1542, "/home/ana|zunri|--flag", Handoff{"/home/ana", {"zunri", "--flag"}}},
      {"1542 starting with 0x00", 1542, "\0/home/ana|zunri"s, Handoff{"", {}}},
      {"1542 empty payload", 1542, "", Handoff{"", {}}},
      {"invalid UTF-8 becomes U+FFFD", 1543, "/tmp/\xff\0a\xc3\0\xe2\x82"s,
       Handoff{"/tmp/\xEF\xBF\xBD", {"a\xEF\xBF\xBD", "\xEF\xBF\xBD"}}},
      {"invalid UTF-8 in 1542", 1542, "/t\x80mp|x", Handoff{"/t\xEF\xBF\xBDmp", {"x"}}},
      {"unknown value 0", 0, "/tmp\0zunri"s, std::nullopt},
      {"unknown value 1544", 1544, "/tmp\0zunri"s, std::nullopt},
      {"unknown value with no payload", 42, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_handoff(c.kind, c.payload), c.decoded);
  }
}

TEST(HandoffPayload, EncodesWithoutTerminatorAndRoundTrips) {
  // No NUL follows the last argument; because of that, empty trailing arguments survive the round
  // trip.
  EXPECT_EQ(encode_handoff("/home/ana", {"zunri", "", "ü"}), "/home/ana\0zunri\0\0ü"s);
  EXPECT_EQ(encode_handoff("", {}), "");
  const std::vector<std::string> arguments = {"/opt/zunri/zunri", "--x", ""};
  EXPECT_EQ(decode_handoff(1543, encode_handoff("/w", arguments)), (Handoff{"/w", arguments}));
}

struct LossyCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(HandoffPayload, ReplacesEachMaximalIllFormedPart) {
  const std::string r = "\xEF\xBF\xBD";
  // A truncated sequence that was valid so far counts as one part. A byte that cannot occur at
  // that position in any valid sequence, as in overlong forms, surrogates and values above
  // U+10FFFF, counts as a part of its own.
  const LossyCase cases[] = {
      {"valid text unchanged", "aé€𐍈", "aé€𐍈"},
      {"lone continuation byte", "a\x80z", "a" + r + "z"},
      {"truncated three-byte sequence is one replacement", "\xe2\x82z", r + "z"},
      {"truncated four-byte sequence at the end", "\xf0\x9f\x90", r},
      {"overlong two-byte form", "\xc0\xaf", r + r},
      {"overlong three-byte form", "\xe0\x80\xaf", r + r + r},
      {"surrogate", "\xed\xa0\x80", r + r + r},
      {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
      {"bytes F5 to FF", "\xf5\xff", r + r},
      {"sequence broken by ASCII keeps the ASCII", "\xc3(", r + "("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.in), c.out);
  }
}

}  // namespace
}  // namespace zunri::persist
