#pragma once
// Text at the Win32 boundary: the shell speaks UTF-8, Windows UTF-16.

#include <string>
#include <string_view>

namespace zunri::platform::win32 {

// Ill-formed input is carried with U+FFFD in its place, never dropped.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

// The system's description of a Win32 error code, followed by " (os error N)".
std::string system_error_text(unsigned long code);

}  // namespace zunri::platform::win32
