#pragma once
// What the shell remembers about each window between runs: the state flags that choose
// which properties are tracked, and one record per window label.

#include <cstdint>
#include <map>
#include <string>

#include "support/result.h"

namespace zunri::persist {

// Which window properties are restored, tracked and saved.
using StateFlags = uint32_t;
namespace state_flags {
inline constexpr StateFlags kSize = 1;         // inner (client-area) size
inline constexpr StateFlags kPosition = 2;     // outer top-left position
inline constexpr StateFlags kMaximized = 4;    // maximized or not
inline constexpr StateFlags kVisible = 8;      // shown or hidden
inline constexpr StateFlags kDecorations = 16; // frame and title bar
inline constexpr StateFlags kFullscreen = 32;  // fullscreen or not
inline constexpr StateFlags kAll = 63;
// What this program tracks: size, position and maximized state.
inline constexpr StateFlags kRegistered = kSize | kPosition | kMaximized;
}  // namespace state_flags

// Flags given by a caller: any bit outside the six known ones is refused with
// "Invalid state flags bits: <bits>".
Result<StateFlags> state_flags_from_bits(uint64_t bits);

// One window's remembered state; sizes and positions in physical pixels.
struct WindowState {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;  // outer left edge on the screen
  int32_t y = 0;  // outer top edge on the screen
  // The position before the most recent move: maximizing moves a window to its monitor's
  // corner, and a maximized window is put back here before it is maximized again.
  int32_t prev_x = 0;
  int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
  // A record equal to the default in every field counts as no saved state.
  bool is_default() const { return *this == WindowState{}; }
};

// Records by window label.
using StateCache = std::map<std::string, WindowState, std::less<>>;

}  // namespace zunri::persist
