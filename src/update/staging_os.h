#pragma once
// The operating system's side of staging (staging_posix.cpp, staging_win32.cpp): making the
// folder exclusively, creating files and folders inside it without following links, listing
// it. The archive reading and every path check that does not depend on the system stay in
// staging.cpp.

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "update/staging.h"

namespace zunri::update::staging_os {

// Creates `path`, failing when anything of that name exists, and opens it.
Result<FolderHandle> create_exclusive_folder(const std::string& path);
void close_folder(FolderHandle folder);

// A component this system cannot hold as an ordinary name inside the folder fails (Windows:
// stream names, reserved device names, names it would silently change).
Status check_component(std::string_view name);

// A file being written: created new, or truncated when an earlier entry made it.
class OutputFile {
 public:
  explicit OutputFile(FolderHandle handle) : handle_(handle) {}
  OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoFolder; }
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();
  Status write(std::string_view bytes);

 private:
  FolderHandle handle_;
};

// `parts` lead from the folder to the new file (`exclusive`: it must not exist yet); the
// folders on the way are made when missing. `executable` marks a program where the system
// keeps such a mark.
Result<OutputFile> create_file(FolderHandle folder, const std::string& folder_path,
                               const std::vector<std::string>& parts, bool executable, bool exclusive);
// Makes the folders `parts` lead to (those missing).
Status create_folders(FolderHandle folder, const std::string& folder_path,
                      const std::vector<std::string>& parts);
void remove_file(FolderHandle folder, const std::string& folder_path, std::string_view name);
// Whether a top-level file with this extension is this system's own install program, taken
// like a setup executable besides "exe" and "msi" (Linux: "run"; Windows: none).
bool is_own_install_program(std::string_view extension);
// The names in the folder, in the order the system lists them.
Result<std::vector<std::string>> list_folder(FolderHandle folder, const std::string& folder_path);

}  // namespace zunri::update::staging_os
