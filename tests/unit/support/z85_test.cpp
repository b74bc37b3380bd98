/*
 * Checks the Z85 encoder and decoder on a known eight-byte vector in both directions, on round
 * trips of edge values at five characters per four bytes, and on refusal of encode inputs whose
 * length is not a multiple of four and of decode inputs with a wrong length, a character outside
 * the alphabet or too large a value.
 */
#include "support/z85.h"

#include <gtest/gtest.h>

namespace zunri::support {
namespace {

const std::string kHelloBytes("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B", 8);

TEST(Z85, EncodesTheReferenceVector) {
  auto text = z85_encode(kHelloBytes);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85, DecodesTheReferenceVector) {
  auto bytes = z85_decode("HelloWorld");
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, kHelloBytes);
}

TEST(Z85, RoundTripsEdgeValues) {
  const std::string inputs[] = {
      std::string(),
      std::string(4, '\0'),
      std::string(4, '\xFF'),
      std::string("\x00\x01\x02\x03\xFC\xFD\xFE\xFF\x80\x00\x00\x7F\x12\x34\x56\x78", 16),  // invoke-key size
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.size());
    auto text = z85_encode(input);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->size(), input.size() / 4 * 5);
    auto back = z85_decode(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, input);
  }
  EXPECT_EQ(*z85_encode(std::string(4, '\0')), "00000");
  // These are the smallest and largest five-character groups, so "%nSc1", one past "%nSc0", cannot
  // decode to four bytes.
  EXPECT_EQ(*z85_encode(std::string(4, '\xFF')), "%nSc0");
}

TEST(Z85, RefusesBadInput) {
  EXPECT_FALSE(z85_encode("abc").ok());
  EXPECT_FALSE(z85_encode("abcde").ok());
  EXPECT_TRUE(z85_decode("Hello").ok());  // five valid characters decode
  for (const char* text : {"Hell", "HelloW", "Hell\"", "Hell ", "Hell~", "%nSc1", "#####"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(z85_decode(text).ok());
  }
}

}  // namespace
}  // namespace zunri::support
