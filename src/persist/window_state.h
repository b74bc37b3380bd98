#pragma once
// What the shell remembers about each window between runs: the state flags that choose
// which properties are tracked, one record per window label, and the rules that say what a
// window's moves and resizes record and where a restore puts it. No window is touched here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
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

// True when any corner of the saved rectangle, (x, y) to (x + width, y + height), lies on
// `monitor`: left and top edges inclusive, right and bottom edges exclusive.
bool corner_on_monitor(const WindowState& saved, const platform::Monitor& monitor);

// Where a restore moves the window: with a corner on any of `monitors`, to the position from
// before maximizing moved it (`prev_x`, `prev_y`) when it was maximized, else to (`x`, `y`). On
// none of them (a display since detached) nowhere: it stays where it was created.
std::optional<platform::PhysicalPosition> restore_position(const WindowState& saved,
                                                           const std::vector<platform::Monitor>& monitors);

// A move the user made: the old position is kept in `prev_x`/`prev_y` (maximizing is such a
// move), the new one taken. A "move" to the same position changes nothing.
void record_move(WindowState& record, platform::PhysicalPosition position);

// A resize the user made: the new inner size.
void record_resize(WindowState& record, platform::PhysicalSize size);

// An inner size read from the live window: taken only when neither dimension is 0 (a window
// that reads 0 keeps its previous size).
void record_live_size(WindowState& record, platform::PhysicalSize size);

}  // namespace zunri::persist
