/*
 * Chooses the per-user folder for the single-instance lock and socket. It uses the session's
 * runtime folder when one is set. Otherwise it creates a private folder under the temporary
 * folder, or checks an existing folder of that name before using it.
 */
#include "platform/posix/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace zunri::platform::posix {

Result<std::string> runtime_folder(const char* xdg_runtime_dir, const std::string& temp_dir, uid_t uid,
                                   std::string_view identifier) {
  // A relative or empty value is ignored, so the result never depends on the working directory.
  if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') return std::string(xdg_runtime_dir);
  const std::string folder = temp_dir + "/" + std::string(identifier) + "-" + std::to_string(uid);
  // The mode asks for owner-only access. Only when the name is already taken (EEXIST) is the
  // existing entry inspected below.
  if (::mkdir(folder.c_str(), 0700) == 0) return folder;
  if (errno != EEXIST) return fail("cannot create " + folder + ": " + std::strerror(errno));
  struct stat st {};
  // lstat, not stat, so a symbolic link is seen as a link and refused by the folder test that
  // follows.
  if (::lstat(folder.c_str(), &st) != 0) return fail("cannot inspect " + folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("refusing " + folder + ": not a folder");
  if (st.st_uid != uid) return fail("refusing " + folder + ": owned by another user");
  // 077 covers the group and other permission bits. A folder with mode 0750 leaves 050 and is
  // refused.
  if ((st.st_mode & 077) != 0) return fail("refusing " + folder + ": open to other users");
  return folder;
}

Result<std::string> runtime_folder(std::string_view identifier) {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored just as a relative runtime folder is, and /tmp is used instead.
  const std::string temp_dir = (tmp && tmp[0] == '/') ? std::string(tmp) : std::string("/tmp");
  return runtime_folder(std::getenv("XDG_RUNTIME_DIR"), temp_dir, ::geteuid(), identifier);
}

}  // namespace zunri::platform::posix
