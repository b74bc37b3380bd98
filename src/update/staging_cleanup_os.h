#pragma once
// The operating system's side of removing leftover staging folders
// (staging_cleanup_posix.cpp, staging_cleanup_win32.cpp).

#include <string>
#include <vector>

#include "update/staging_cleanup.h"

namespace zunri::update::staging_cleanup_os {

// The entries of `folder` (without following links); empty when it cannot be listed.
std::vector<TempEntry> list_entries(const std::string& folder);
// True when a process holds a file inside open (Windows: a running installer's program);
// POSIX cannot tell and answers false.
bool in_use(const std::string& folder);
// Removes the folder and everything in it, never following a link out of it. False when
// something stayed.
bool remove_tree(const std::string& folder);

}  // namespace zunri::update::staging_cleanup_os
