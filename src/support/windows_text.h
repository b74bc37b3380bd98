#pragma once
// Windows only: the conversions between the program's UTF-8 strings and the UTF-16 strings
// of the wide Win32 calls, and the text of a Win32 error code.
#ifdef _WIN32

#include <string>
#include <string_view>

namespace zunri::support {

// Ill-formed UTF-8 becomes U+FFFD (the conversion never fails).
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);
// "<system message> (error <code>)"; the code alone when the system has no text for it.
std::string windows_error_text(unsigned long code);

}  // namespace zunri::support

#endif
