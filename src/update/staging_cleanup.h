#pragma once
// Removing the staging folders of earlier updates. Each update leaves its folder in the
// temporary folder (the installer runs from it, and the program has ended by the time it
// finishes); the next start of the shell removes those folders, off the UI thread.
//
// Only folders of this program's staging name are touched, and only when nothing can still
// be using them: old enough that the installer that ran from them has long ended, ours, real
// folders (never a link), and, where the system can tell (Windows), with no file inside open.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zunri::update {

// An installer waits 30 s for the program to end and then replaces a few files: a folder
// this old is no longer in use.
inline constexpr std::chrono::minutes kStagingFolderMinimumAge{10};

// What the system says about one entry of the temporary folder.
struct TempEntry {
  std::string name;
  bool plain_folder = false;  // a folder itself, not a link or junction to one, not a file
  bool ours = false;          // owned by this user (POSIX; always true on Windows)
  std::chrono::system_clock::time_point modified;
};

// True for "<product>-<version>-updater-<six letters and digits>", the staging name.
bool is_staging_folder_name(std::string_view name, std::string_view product);

// The rule: the staging name, a plain folder of ours, modified at least the minimum age ago
// (a time in the future counts as new).
bool is_leftover_staging_folder(const TempEntry& entry, std::string_view product,
                                std::chrono::system_clock::time_point now);

// Removes the leftover staging folders in `temp_dir`; returns the names of those removed.
std::vector<std::string> remove_leftover_staging_folders(const std::string& temp_dir,
                                                         std::string_view product,
                                                         std::chrono::system_clock::time_point now);

}  // namespace zunri::update
