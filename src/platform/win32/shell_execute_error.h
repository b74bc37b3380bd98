#pragma once
// What a failed ShellExecuteW start means, from the value it returned (32 or less).

#include <string>

namespace zunri::platform::win32 {

std::string shell_execute_error_text(long long code);

}  // namespace zunri::platform::win32
