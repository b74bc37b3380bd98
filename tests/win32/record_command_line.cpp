// A stand-in installer for the hand-off tests: writes the command line it was started with
// (UTF-8) to the file named by ZUNRI_RECORD_FILE, then ends.

#include <windows.h>

#include <string>

#include "support/windows_text.h"

int wmain() {
  wchar_t target[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"ZUNRI_RECORD_FILE", target, MAX_PATH)) return 2;
  const std::string line = zunri::support::narrow(GetCommandLineW());
  HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
