#pragma once
// The staging area of a verified release: a new folder in the temporary folder, created
// exclusively (never an existing folder, never through a link), and what goes into it —
// one installer file, or the extracted contents of a ZIP archive.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::update {

// The open folder: a descriptor on POSIX, a HANDLE on Windows; -1 when none (which is also
// INVALID_HANDLE_VALUE).
using FolderHandle = intptr_t;
inline constexpr FolderHandle kNoFolder = -1;

class StagingFolder {
 public:
  StagingFolder(std::string path, FolderHandle handle) : path_(std::move(path)), handle_(handle) {}
  StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = kNoFolder;
  }
  StagingFolder& operator=(StagingFolder&&) = delete;
  StagingFolder(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string path_of(std::string_view name) const;

  // Writes `bytes` as a new file `name` (owner-only, executable: it is a program).
  Status write_file(std::string_view name, std::string_view bytes) const;
  // Deletes the file `name`; the folder stays.
  void remove_file(std::string_view name) const;
  // Extracts a whole ZIP archive; an entry that would land outside the folder (absolute
  // path, "..", a drive, a link) fails the extraction.
  Status extract_zip(std::string_view archive) const;
  // The first top-level entry, in directory-listing order, whose extension is exactly
  // "exe" or "msi" (on Linux also "run", the Linux install program); empty when there is none.
  Result<std::string> find_installer() const;

 private:
  std::string path_;
  FolderHandle handle_ = kNoFolder;  // the folder, opened without following links
};

// Creates <temp>/<product>-<version>-updater-<six random letters and digits>, mode 0700.
Result<StagingFolder> create_staging_folder(const platform::Platform& platform, std::string_view product,
                                            std::string_view version);

}  // namespace zunri::update
