/*
 * Converts text between UTF-8 and UTF-16 with the system's converters, and builds Win32 error
 * messages. Each conversion makes two calls: the first, with no buffer, gets the length, and the
 * second writes into a string of exactly that size.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace zunri::platform::win32 {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Flags 0: invalid UTF-8 becomes U+FFFD.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // If the sizing call fails it returns 0, so the result is an empty string.
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Flags 0: a lone surrogate becomes U+FFFD.
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), length, nullptr,
                      nullptr);
  return out;
}

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? std::wstring_view(buffer, length) : std::wstring_view());
  if (buffer) LocalFree(buffer);
  // Removes the trailing line break and spaces of the system text, so the " (os error N)" suffix
  // stays on the same line.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  // A code with no system text still yields "unknown error (os error N)".
  std::string out = text.empty() ? "unknown error" : to_utf8(text);
  return out + " (os error " + std::to_string(code) + ")";
}

}  // namespace zunri::platform::win32
