#pragma once
// The operating system's side of the temporary-file clean-up (temporary_files_posix.cpp,
// temporary_files_win32.cpp): process ids and their liveness, listing and removing files.

#include <cstdint>
#include <string>
#include <vector>

namespace zunri::persist::temporary_files_os {

uint32_t current_process_id();
// True while a process with this id exists (also one of another user, and one whose state
// cannot be read): only an id the system says is unused counts as ended.
bool process_is_running(uint32_t process_id);
// The names of the files in `folder`; empty when it cannot be listed.
std::vector<std::string> file_names(const std::string& folder);
void remove_file(const std::string& folder, const std::string& name);

}  // namespace zunri::persist::temporary_files_os
