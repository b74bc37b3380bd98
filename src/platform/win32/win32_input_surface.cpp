// The host surface of a transparent window: a per-pixel layered surface whose alpha decides
// both what shows and where the mouse goes. The page is drawn by the engine's own child
// window above it, so the host paints no colour of its own: alpha 0 lets the desktop show
// through and the system hand clicks to the window below; alpha 1 (black, one step from clear,
// too faint to see) over the page's rectangles makes the system hit the window there, and so
// the engine's child window in it. No cursor is followed: the system routes every click.

// clang-format off
#include <windows.h>  // first: the others build on it
// clang-format on

#include <algorithm>
#include <cstring>

#include "platform/win32/win32_backend.h"

namespace zunri::platform::win32 {
namespace {

// Premultiplied BGRA: black at alpha 1.
constexpr uint32_t kTakesInput = 0x01000000;

// The part of `rect` (client pixels) inside a surface of `width` x `height` whose client area
// starts at `offset`, in surface pixels; empty when nothing of it is inside.
RECT clipped(const PhysicalRect& rect, POINT offset, LONG width, LONG height) {
  const int64_t left = int64_t{rect.x} + offset.x;
  const int64_t top = int64_t{rect.y} + offset.y;
  RECT out{};
  out.left = static_cast<LONG>(std::clamp<int64_t>(left, 0, width));
  out.top = static_cast<LONG>(std::clamp<int64_t>(top, 0, height));
  out.right = static_cast<LONG>(std::clamp<int64_t>(left + rect.width, 0, width));
  out.bottom = static_cast<LONG>(std::clamp<int64_t>(top + rect.height, 0, height));
  return out;
}

}  // namespace

bool paint_input_surface(HWND hwnd, std::span<const PhysicalRect> region) {
  RECT window{};
  if (!GetWindowRect(hwnd, &window)) return false;
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  if (width <= 0 || height <= 0) return true;  // nothing to cover yet
  // Where the client area (the region's origin) sits in the window's surface.
  POINT client{0, 0};
  ClientToScreen(hwnd, &client);
  const POINT offset{client.x - window.left, client.y - window.top};

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool painted = false;
  if (memory && bitmap && bits) {
    auto* pixels = static_cast<uint32_t*>(bits);
    std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t));
    for (const PhysicalRect& rect : region) {
      const RECT area = clipped(rect, offset, width, height);
      for (LONG y = area.top; y < area.bottom; ++y)
        std::fill(pixels + static_cast<size_t>(y) * width + area.left,
                  pixels + static_cast<size_t>(y) * width + area.right, kTakesInput);
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    SIZE size{width, height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // No destination point: the window stays where it is; the size is its own.
    painted =
        UpdateLayeredWindow(hwnd, screen, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA) != FALSE;
    SelectObject(memory, previous);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return painted;
}

}  // namespace zunri::platform::win32
