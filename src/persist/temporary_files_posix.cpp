#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "persist/temporary_files_os.h"

namespace zunri::persist::temporary_files_os {

uint32_t current_process_id() {
  return static_cast<uint32_t>(::getpid());
}

bool process_is_running(uint32_t process_id) {
  const auto pid = static_cast<pid_t>(process_id);
  if (pid <= 0) return true;  // never a real writer's id: leave its file alone
  // Signal 0 only asks: EPERM means the process exists but belongs to someone else.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::vector<std::string> file_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

void remove_file(const std::string& folder, const std::string& name) {
  ::unlink((folder + "/" + name).c_str());
}

}  // namespace zunri::persist::temporary_files_os
