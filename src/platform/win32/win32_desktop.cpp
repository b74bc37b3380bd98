// Monitors, the global cursor and the primary button.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <shellscalingapi.h>
// clang-format on

#include "platform/win32/win32_backend.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

std::optional<Monitor> describe(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return std::nullopt;
  UINT dpi_x = 96, dpi_y = 96;
  if (FAILED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 96;
  const RECT& area = info.rcMonitor;  // the full area, not the work area
  Monitor monitor;
  monitor.name = narrow(info.szDevice);
  monitor.position = {area.left, area.top};
  monitor.size = {static_cast<uint32_t>(area.right - area.left),
                  static_cast<uint32_t>(area.bottom - area.top)};
  monitor.scale_factor = scale_of(dpi_x);
  return monitor;
}

}  // namespace

Result<std::optional<Monitor>> Win32Platform::primary_monitor() const {
  // The primary monitor is the one whose corner is the screen origin.
  HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL);
  if (!primary) return std::optional<Monitor>{};
  auto monitor = describe(primary);
  if (!monitor) return fail("cannot read the primary monitor");
  return monitor;
}

Result<std::vector<Monitor>> Win32Platform::available_monitors() const {
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&handles));
  std::vector<Monitor> monitors;
  for (HMONITOR handle : handles) {
    if (auto monitor = describe(handle)) monitors.push_back(std::move(*monitor));
  }
  return monitors;
}

Result<CursorPosition> Win32Platform::cursor_position() const {
  POINT cursor{};
  if (!GetCursorPos(&cursor))
    return fail("cannot read the cursor position: " + windows_error_text(GetLastError()));
  return CursorPosition{static_cast<double>(cursor.x), static_cast<double>(cursor.y)};
}

Result<bool> Win32Platform::primary_button_down() const {
  // The primary button is the right one when the user swapped them.
  const int key = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}

}  // namespace zunri::platform::win32
