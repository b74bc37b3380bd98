#pragma once
// The payload a later launch hands to the running instance, shared by every backend.
//   1543: the working directory, then for each argument a 0x00 byte and the argument; no
//         terminator.
//   1542 (older): the bytes up to the first 0x00 (or all of them), fields separated by "|".
// Text is UTF-8; invalid sequences are read as U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunri::persist {

inline constexpr uint64_t kHandoffFormat = 1543;
inline constexpr uint64_t kHandoffFormatPipes = 1542;

struct Handoff {
  std::string working_directory;
  std::vector<std::string> arguments;  // the program as invoked first; possibly empty
  bool operator==(const Handoff&) const = default;
};

std::string encode_handoff(std::string_view working_directory, const std::vector<std::string>& arguments);

// The decoded handoff, or std::nullopt for a message value that is not a handoff (it is
// answered and otherwise ignored). A null payload is passed as empty bytes.
std::optional<Handoff> decode_handoff(uint64_t kind, std::string_view payload);

// Replaces every ill-formed UTF-8 sequence with U+FFFD, one per maximal ill-formed part.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zunri::persist
