#pragma once
// Splitting a parameter text into arguments by the Windows command-line rules, so a program
// started with one parameter text gets the same arguments on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace zunri::platform {

// Blanks and tabs separate arguments outside double quotes; 2n backslashes before a quote
// give n backslashes and the quote opens or closes a quoted part, 2n+1 give n backslashes and
// a literal quote; other backslashes are literal; "" inside a quoted part is a literal quote.
std::vector<std::string> split_command_line(std::string_view parameters);

}  // namespace zunri::platform
