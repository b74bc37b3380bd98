#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "update/staging_cleanup_os.h"

namespace zunri::update::staging_cleanup_os {

std::vector<TempEntry> list_entries(const std::string& folder) {
  std::vector<TempEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  const int fd = ::dirfd(dir);
  while (const dirent* found = ::readdir(dir)) {
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    TempEntry entry;
    entry.name = name;
    entry.plain_folder = S_ISDIR(info.st_mode);
    // The temporary folder is shared by every user: only our own folders are ours to remove.
    entry.ours = info.st_uid == ::geteuid();
    entry.modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

bool in_use(const std::string&) {
  return false;  // no mandatory locks here: the age alone decides
}

bool remove_tree(const std::string& folder) {
  // remove_all removes a link itself, never what it points to.
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !error;
}

}  // namespace zunri::update::staging_cleanup_os
