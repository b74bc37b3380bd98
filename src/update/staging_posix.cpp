/*
 * Implements staging on POSIX with file descriptors. The staging folder is one open descriptor,
 * and every folder and file inside it is reached with the *at calls relative to it, one component
 * at a time with O_NOFOLLOW, so a link anywhere on the path makes the call fail instead of leading
 * out. Fd owns a descriptor and closes it when destroyed. open_folder, create_file and
 * create_folders build on Fd, and descriptors released from it become FolderHandle and OutputFile
 * values.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "update/staging_os.h"

namespace zunri::update::staging_os {
namespace {

std::string os_error(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  // Swapping hands the old descriptor to `other`, whose destructor then closes it.
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens (creating when missing) the folder `parts[0..count)` below `root`, never through a link.
Result<Fd> open_folder(int root, const std::vector<std::string>& parts, size_t count) {
  // Works on a duplicate, so replacing `current` on the way down never closes the staging folder's
  // own descriptor.
  Fd current(::dup(root));
  if (current.get() < 0) return fail(os_error("opening the staging folder failed", errno));
  for (size_t i = 0; i < count; ++i) {
    // An existing entry is accepted here. The openat below then fails unless it is a real folder
    // and not a link.
    if (::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(os_error("creating folder " + parts[i] + " failed", errno));
    }
    Fd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return fail(os_error("opening folder " + parts[i] + " failed", errno));
    current = std::move(next);
  }
  return current;
}

int fd_of(FolderHandle folder) {
  return static_cast<int>(folder);
}

}  // namespace

Result<FolderHandle> create_exclusive_folder(const std::string& path) {
  // mkdir never reuses what exists (a folder, a file or a link of that name all fail).
  if (::mkdir(path.c_str(), 0700) != 0) return fail(os_error("creating " + path + " failed", errno));
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return fail(os_error("opening " + path + " failed", errno));
  // The folder must be the one just made: ours, not a link swapped in meanwhile.
  struct stat info {};
  // fstat inspects what the descriptor holds, not the path, so the owner check is on the folder
  // actually opened.
  if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid()) {
    return fail("the staging folder " + path + " is not the one created");
  }
  // release stops Fd from closing the descriptor, which the caller's StagingFolder owns from here
  // on.
  return FolderHandle{fd.release()};
}

void close_folder(FolderHandle folder) {
  ::close(fd_of(folder));
}

// Nothing beyond staging.cpp's own path checks is refused on this system.
Status check_component(std::string_view) {
  return {};
}

OutputFile::~OutputFile() {
  if (handle_ != kNoFolder) ::close(fd_of(handle_));
}

Status OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // A short write leaves the rest for the next pass, and EINTR retries without losing bytes.
    ssize_t written = ::write(fd_of(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error("writing a staged file failed", errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Result<OutputFile> create_file(FolderHandle folder, const std::string& folder_path,
                               const std::vector<std::string>& parts, bool executable, bool exclusive) {
  // All but the last part are folders, opened or made below the staging folder; `parts` must hold
  // at least the file's own name.
  auto parent = open_folder(fd_of(folder), parts, parts.size() - 1);
  if (!parent) return fail(parent.error());
  const std::string& leaf = parts.back();
  // exclusive adds O_EXCL so an existing name fails; otherwise O_TRUNC empties a file an earlier
  // entry wrote. Mode 0700 or 0600 keeps the file owner-only.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  Fd file(::openat(parent->get(), leaf.c_str(), flags, executable ? 0700 : 0600));
  if (file.get() < 0) {
    // Only a top-level file is shown with the folder path; a nested one shows just its own name.
    const std::string shown = parts.size() == 1 ? folder_path + "/" + leaf : leaf;
    return fail(os_error("creating " + shown + " failed", errno));
  }
  return OutputFile(file.release());
}

Status create_folders(FolderHandle folder, const std::string&, const std::vector<std::string>& parts) {
  auto opened = open_folder(fd_of(folder), parts, parts.size());
  if (!opened) return fail(opened.error());
  return {};
}

void remove_file(FolderHandle folder, const std::string&, std::string_view name) {
  ::unlinkat(fd_of(folder), std::string(name).c_str(), 0);
}

// The Linux install program (packaging/linux/zunri-setup.run) takes the same parameters as the
// setup executable.
bool is_own_install_program(std::string_view extension) {
  return extension == "run";
}

Result<std::vector<std::string>> list_folder(FolderHandle folder, const std::string&) {
  // fdopendir takes over the descriptor it is given, so a duplicate keeps the folder handle open
  // after closedir.
  int listing_fd = ::dup(fd_of(folder));
  if (listing_fd < 0) return fail(os_error("listing the staging folder failed", errno));
  DIR* dir = ::fdopendir(listing_fd);  // owns the duplicate from here on
  if (!dir) {
    ::close(listing_fd);
    return fail(os_error("listing the staging folder failed", errno));
  }
  // The duplicate shares its read position with the folder handle, so rewinddir starts the listing
  // from the beginning every time.
  std::vector<std::string> names;
  ::rewinddir(dir);
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace zunri::update::staging_os
