#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "persist/atomic_file.h"
#include "persist/temporary_files.h"

namespace zunri::persist {
namespace {

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("write failed", errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view content) {
  // A new file beside the target, made exclusively and named after this process (see
  // temporary_files.h); the name only has to be unused.
  static std::atomic<unsigned> counter{0};
  const auto slash = path.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp_path;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_path = prefix + temporary_file_name(name, static_cast<uint32_t>(::getpid()), counter++);
    fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(system_error("cannot create a temporary file beside " + path, errno));

  Status written = write_all(fd, content);
  // The data must be on disk before the rename makes it the file, or a power cut could
  // leave the new name pointing at empty blocks.
  if (written && ::fsync(fd) != 0) written = fail(system_error("fsync failed", errno));
  if (::close(fd) != 0 && written) written = fail(system_error("close failed", errno));
  if (written && ::rename(temp_path.c_str(), path.c_str()) != 0) {
    written = fail(system_error("cannot replace " + path, errno));
  }
  if (!written) {
    ::unlink(temp_path.c_str());
    return written;
  }
  // Make the rename itself durable; a failure here leaves a correct file, so it is not an error.
  const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace zunri::persist
