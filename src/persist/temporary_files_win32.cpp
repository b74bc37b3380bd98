#include <windows.h>

#include "persist/temporary_files_os.h"
#include "support/windows_text.h"

namespace zunri::persist::temporary_files_os {

using support::narrow;
using support::widen;

uint32_t current_process_id() {
  return ::GetCurrentProcessId();
}

bool process_is_running(uint32_t process_id) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, process_id);
  // No such process: the id is unused. Any other refusal (access denied: another user's
  // process) counts as running.
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  // A handle still opens while the ended process's object lives on; it is signalled then.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

std::vector<std::string> file_names(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((widen(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(narrow(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

void remove_file(const std::string& folder, const std::string& name) {
  ::DeleteFileW((widen(folder) + L"\\" + widen(name)).c_str());
}

}  // namespace zunri::persist::temporary_files_os
