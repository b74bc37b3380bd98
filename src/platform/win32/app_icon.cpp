// The application's default icon: icon group 32512 of the executable, when it has one.

#include "platform/win32/win32_backend.h"

namespace zunri::platform::win32 {

HICON default_icon(int width, int height) {
  constexpr WORD kIconGroup = 32512;
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON,
                                       width, height, LR_DEFAULTCOLOR));
}

}  // namespace zunri::platform::win32
