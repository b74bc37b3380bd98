/*
 * Encodes and decodes Z85: four bytes read big-endian become one 32-bit number written as five
 * base-85 digits of the alphabet, and decoding reverses this through a compile-time table from
 * character to digit. Both directions reject lengths that are not whole groups; empty input gives
 * empty output.
 */
#include "support/z85.h"

#include <array>
#include <cstdint>

namespace zunri::support {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

// Character -> digit value, 0xFF for characters outside the alphabet.
constexpr std::array<uint8_t, 256> make_decoder() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = 0xFF;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = uint8_t(i);
  return table;
}
constexpr auto kDecoder = make_decoder();

}  // namespace

Result<std::string> z85_encode(std::string_view bytes) {
  if (bytes.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) value = (value << 8) | static_cast<unsigned char>(bytes[i + j]);
    char group[5];
    // Fills the group from its last character, so the most significant digit comes first; e.g. the
    // value 85 gives the digits 0,0,0,1,0.
    for (int j = 4; j >= 0; --j) {
      group[j] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::string> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return fail("Z85 text length must be a multiple of 5");
  std::string out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // 64 bits because five digits reach 85^5 - 1 = 4,437,053,124, above UINT32_MAX
    // (4,294,967,295); such groups fail below.
    uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const uint8_t digit = kDecoder[static_cast<unsigned char>(text[i + j])];
      if (digit == 0xFF) return fail("invalid Z85 character at offset " + std::to_string(i + j));
      value = value * 85 + digit;
    }
    if (value > UINT32_MAX) return fail("Z85 group at offset " + std::to_string(i) + " exceeds 32 bits");
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return out;
}

}  // namespace zunri::support
