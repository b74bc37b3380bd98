#include "update/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace zunri::update {
namespace {

std::string os_error(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error("writing a staged file failed", errno));
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

// An archive entry's path as folder components; fails for anything that could leave the
// staging folder. Both "/" and "\" separate components (the installer runs on Windows).
Result<std::vector<std::string>> entry_components(std::string_view name, bool& is_directory) {
  if (name.empty()) return fail("archive entry with an empty name");
  if (name.front() == '/' || name.front() == '\\')
    return fail("archive entry with an absolute path: " + std::string(name));
  is_directory = name.back() == '/' || name.back() == '\\';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return fail("archive entry outside the folder: " + std::string(name));
    if (parts.empty() && part.find(':') != std::string_view::npos) {
      return fail("archive entry with a drive or stream name: " + std::string(name));
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (parts.empty()) return fail("archive entry with an empty name");
  return parts;
}

// Opens (creating when missing) the folder `parts` below `root`, never through a link.
Result<Fd> open_folder(int root, const std::vector<std::string>& parts, size_t count) {
  Fd current(::dup(root));
  if (current.get() < 0) return fail(os_error("opening the staging folder failed", errno));
  for (size_t i = 0; i < count; ++i) {
    if (::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(os_error("creating folder " + parts[i] + " failed", errno));
    }
    Fd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return fail(os_error("opening folder " + parts[i] + " failed", errno));
    current = std::move(next);
  }
  return current;
}

struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

Result<std::string> random_suffix(const platform::Platform& platform) {
  std::string suffix;
  while (suffix.size() < 6) {
    std::array<uint8_t, 16> bytes{};
    auto drawn = platform.random_bytes(bytes);
    if (!drawn) return fail(drawn.error());
    for (uint8_t byte : bytes) {
      // 248 = 4 * 62: larger bytes are dropped so every character is equally likely.
      if (byte < 248 && suffix.size() < 6) suffix += kAlphabet[byte % kAlphabet.size()];
    }
  }
  return suffix;
}

}  // namespace

StagingFolder::~StagingFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string StagingFolder::path_of(std::string_view name) const {
  return (std::filesystem::path(path_) / std::string(name)).string();
}

Status StagingFolder::write_file(std::string_view name, std::string_view bytes) const {
  Fd file(
      ::openat(fd_, std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (file.get() < 0) return fail(os_error("creating " + path_of(name) + " failed", errno));
  return write_all(file.get(), bytes.data(), bytes.size());
}

void StagingFolder::remove_file(std::string_view name) const {
  ::unlinkat(fd_, std::string(name).c_str(), 0);
}

Status StagingFolder::extract_zip(std::string_view bytes) const {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  std::unique_ptr<zip_t, ZipDeleter> archive(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // Check every entry before the first is written, so a hostile archive leaves nothing.
  struct Entry {
    zip_uint64_t index;
    std::vector<std::string> parts;
    bool is_directory;
    mode_t mode;
  };
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (!name) return fail(zip_strerror(archive.get()));
    bool is_directory = false;
    auto parts = entry_components(name, is_directory);
    if (!parts) return fail(parts.error());
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    mode_t mode = 0600;
    if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      auto unix_mode = static_cast<mode_t>(attributes >> 16);
      if (S_ISLNK(unix_mode)) return fail("archive entry is a link: " + std::string(name));
      if (S_ISDIR(unix_mode)) is_directory = true;
      if (unix_mode & 0111) mode = 0700;
    }
    entries.push_back({index, std::move(*parts), is_directory, mode});
  }

  std::vector<char> buffer(1 << 16);
  for (const auto& entry : entries) {
    size_t folders = entry.is_directory ? entry.parts.size() : entry.parts.size() - 1;
    auto folder = open_folder(fd_, entry.parts, folders);
    if (!folder) return fail(folder.error());
    if (entry.is_directory) continue;
    std::unique_ptr<zip_file_t, ZipFileDeleter> in(zip_fopen_index(archive.get(), entry.index, 0));
    if (!in) return fail(zip_strerror(archive.get()));
    const std::string& leaf = entry.parts.back();
    Fd out(::openat(folder->get(), leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    entry.mode));
    if (out.get() < 0) return fail(os_error("creating " + leaf + " failed", errno));
    while (true) {
      zip_int64_t read = zip_fread(in.get(), buffer.data(), buffer.size());
      if (read < 0) return fail(zip_file_strerror(in.get()));
      if (read == 0) break;
      auto written = write_all(out.get(), buffer.data(), static_cast<size_t>(read));
      if (!written) return written;
    }
  }
  return {};
}

Result<std::string> StagingFolder::find_installer() const {
  int listing_fd = ::dup(fd_);
  if (listing_fd < 0) return fail(os_error("listing the staging folder failed", errno));
  DIR* dir = ::fdopendir(listing_fd);  // owns the duplicate from here on
  if (!dir) {
    ::close(listing_fd);
    return fail(os_error("listing the staging folder failed", errno));
  }
  std::string found;
  ::rewinddir(dir);
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    std::string_view extension = name.substr(dot + 1);
    if (extension == "exe" || extension == "msi") {
      found = name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

Result<StagingFolder> create_staging_folder(const platform::Platform& platform, std::string_view product,
                                            std::string_view version) {
  auto temp = platform.temp_dir();
  if (!temp) return fail(temp.error());
  auto suffix = random_suffix(platform);
  if (!suffix) return fail(suffix.error());
  std::string name = std::string(product) + "-" + std::string(version) + "-updater-" + *suffix;
  std::string path = (std::filesystem::path(*temp) / name).string();
  // mkdir never reuses what exists (a folder, a file or a link of that name all fail).
  if (::mkdir(path.c_str(), 0700) != 0) return fail(os_error("creating " + path + " failed", errno));
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error("opening " + path + " failed", errno));
  // The folder must be the one just made: ours, not a link swapped in meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
    ::close(fd);
    return fail("the staging folder " + path + " is not the one created");
  }
  return StagingFolder(std::move(path), fd);
}

}  // namespace zunri::update
