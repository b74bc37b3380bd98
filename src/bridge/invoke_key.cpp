#include "bridge/invoke_key.h"

#include <array>
#include <cstdint>

#include "support/z85.h"

namespace zunri::bridge {

Result<std::string> make_invoke_key(const platform::Platform& platform) {
  std::array<uint8_t, 16> bytes{};
  if (auto drawn = platform.random_bytes(bytes); !drawn) return fail("cannot draw the invoke key: " + drawn.error());
  return support::z85_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool same_key(std::string_view expected, std::string_view given) {
  unsigned difference = expected.size() == given.size() ? 0U : 1U;
  for (size_t i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(expected[i] ^ g);
  }
  return difference == 0;
}

}  // namespace zunri::bridge
