#include "persist/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zunri::persist {
namespace {

std::string system_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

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
  std::string pattern = path + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error("cannot create a temporary file beside " + path, errno));
  const std::string temp_path(temp.data());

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
