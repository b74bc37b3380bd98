#include "platform/process_info.h"

// clang-format off
#include <windows.h>  // first: the others build on it
#include <shellapi.h>
// clang-format on

#include "support/windows_text.h"

namespace zunri::platform {

std::vector<std::string> process_arguments() {
  // The command line split by the system's own rules, the program as invoked first.
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(support::narrow(split[i]));
  LocalFree(split);
  return arguments;
}

std::string executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return support::narrow(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return {};  // longer than any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zunri::platform
