#pragma once
// How GoogleTest prints the shell's plain value types and the tables' case types in failure
// messages: field by field, instead of as a dump of their bytes. Every test that compares or
// parameterises over these types includes this header, so each test program prints them one
// way.

#include <ostream>

#include "desktop/hitbox.h"
#include "persist/window_state.h"
#include "platform/platform.h"
#include "update/zip_case.h"

namespace zunri::desktop {

inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "Rect{x=" << rect.x << ", y=" << rect.y << ", w=" << rect.w << ", h=" << rect.h << "}";
}

}  // namespace zunri::desktop

namespace zunri::platform {

inline void PrintTo(const PhysicalRect& rect, std::ostream* out) {
  *out << "PhysicalRect{x=" << rect.x << ", y=" << rect.y << ", width=" << rect.width
       << ", height=" << rect.height << "}";
}

}  // namespace zunri::platform

namespace zunri::persist {

inline void PrintTo(const WindowState& state, std::ostream* out) {
  auto yes_no = [](bool value) { return value ? "true" : "false"; };
  *out << "WindowState{width=" << state.width << ", height=" << state.height << ", x=" << state.x
       << ", y=" << state.y << ", prev_x=" << state.prev_x << ", prev_y=" << state.prev_y
       << ", maximized=" << yes_no(state.maximized) << ", visible=" << yes_no(state.visible)
       << ", decorated=" << yes_no(state.decorated) << ", fullscreen=" << yes_no(state.fullscreen) << "}";
}

}  // namespace zunri::persist

namespace zunri::update::testing {

inline void PrintTo(const ZipEntry& entry, std::ostream* out) {
  *out << '"' << entry.name << '"';
  if (entry.directory) {
    *out << " (folder)";
  } else if (entry.symlink) {
    *out << " (link to \"" << entry.content << "\")";
  } else {
    *out << " (" << entry.content.size() << " bytes" << (entry.executable ? ", executable" : "") << ")";
  }
}

inline void PrintTo(const ZipCase& c, std::ostream* out) {
  *out << "ZipCase " << c.name << " {entries: ";
  for (size_t i = 0; i < c.entries.size(); ++i) {
    if (i > 0) *out << ", ";
    PrintTo(c.entries[i], out);
  }
  if (c.expected_program.empty()) {
    *out << "; refused with \"" << c.expected_error << "\"}";
  } else {
    *out << "; program \"" << c.expected_program << "\"}";
  }
}

}  // namespace zunri::update::testing
