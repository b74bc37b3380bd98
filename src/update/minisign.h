#pragma once
// Decoding the Minisign texts the updater is given: the configured public key and a
// release's signature, each the base64 of the text of a Minisign file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace zunri::update {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the file's BLAKE2b-512 hash
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the third line without "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

Result<MinisignPublicKey> decode_public_key(std::string_view text);
Result<MinisignSignature> decode_signature(std::string_view text);

// Standard base64 with padding, nothing else allowed; std::nullopt-like failure as an error.
Result<std::string> decode_base64(std::string_view text);

}  // namespace zunri::update
