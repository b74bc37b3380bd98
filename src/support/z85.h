#pragma once
// Z85, the printable Base-85 encoding of ZeroMQ: every 4 bytes, read as one big-endian
// 32-bit number, become 5 characters of an 85-character alphabet. Used for the bridge's
// invoke key (16 random bytes -> 20 characters).

#include <string>
#include <string_view>

#include "support/result.h"

namespace zunri::support {

// Fails when the input length is not a multiple of 4.
Result<std::string> z85_encode(std::string_view bytes);

// Fails when the length is not a multiple of 5, on a character outside the alphabet, or
// on a group whose value does not fit 32 bits.
Result<std::string> z85_decode(std::string_view text);

}  // namespace zunri::support
