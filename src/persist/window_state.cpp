#include "persist/window_state.h"

namespace zunri::persist {

Result<StateFlags> state_flags_from_bits(uint64_t bits) {
  if ((bits & ~static_cast<uint64_t>(state_flags::kAll)) != 0) {
    return fail("Invalid state flags bits: " + std::to_string(bits));
  }
  return static_cast<StateFlags>(bits);
}

}  // namespace zunri::persist
