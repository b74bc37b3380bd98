// A stand-in program for the hand-off and installer tests: writes the command line it was
// started with (UTF-8) to the file named by ZUNRI_RECORD_FILE, then ends. To play a program
// that is still running, it can first take a named mutex (ZUNRI_RECORD_MUTEX) and stay for a
// while after writing (ZUNRI_RECORD_STAY_MS).

#include <windows.h>

#include <string>

#include "support/windows_text.h"

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int wmain() {
  const std::wstring target = environment(L"ZUNRI_RECORD_FILE");
  if (target.empty()) return 2;
  const std::wstring mutex_name = environment(L"ZUNRI_RECORD_MUTEX");
  HANDLE mutex = mutex_name.empty() ? nullptr : CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  const std::string line = zunri::support::narrow(GetCommandLineW());
  HANDLE file =
      CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  const std::wstring stay = environment(L"ZUNRI_RECORD_STAY_MS");
  if (!stay.empty()) Sleep(static_cast<DWORD>(std::stoul(stay)));
  if (mutex) CloseHandle(mutex);
  return 0;
}
