/*
 * Implements the Windows side of leftover cleanup on top of the FindFirstFileW enumeration.
 * for_each_entry drives each walk and lets the visitor stop it. list_entries turns each entry into
 * a TempEntry, and any_file_open probes every file for exclusive delete access to tell whether a
 * folder is in use. remove_wide_tree deletes depth first, removing links themselves without
 * entering them.
 */
#include <windows.h>

#include <functional>

#include "support/windows_text.h"
#include "update/staging_cleanup_os.h"

namespace zunri::update::staging_cleanup_os {
namespace {

using support::narrow;
using support::widen;

// FILETIME counts 100 ns steps from 1601; the system clock counts from 1970.
constexpr int64_t kFileTimeToUnixEpoch = 116444736000000000LL;

std::chrono::system_clock::time_point to_time_point(const FILETIME& time) {
  // The two 32-bit halves form the 64-bit tick count, which is moved to the Unix epoch and then
  // converted from 100 ns units to the system clock's own duration.
  const int64_t ticks =
      (static_cast<int64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) - kFileTimeToUnixEpoch;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>(ticks)));
}

// Calls `visit` for each entry of `folder` (not "." and ".."); false when it cannot be listed.
bool for_each_entry(const std::wstring& folder, const std::function<bool(const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  // A failed search returns false; the callers here ignore that result, so to them a folder that
  // cannot be listed looks empty.
  if (search == INVALID_HANDLE_VALUE) return false;
  bool go_on = true;
  do {
    const std::wstring_view name = found.cFileName;
    // A false from the visitor ends the walk after this entry.
    if (name != L"." && name != L"..") go_on = visit(found);
  } while (go_on && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

bool is_link(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
bool is_folder(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool any_file_open(const std::wstring& folder) {
  bool open = false;
  for_each_entry(folder, [&](const WIN32_FIND_DATAW& found) {
    const std::wstring path = folder + L"\\" + found.cFileName;
    if (is_folder(found) && !is_link(found)) {
      // Recurses into a real subfolder; a true result there stops this walk too, through the
      // return below.
      open = any_file_open(path);
    } else {
      // Opened for deletion with no sharing: fails while anyone holds the file (a running
      // program's image included).
      HANDLE file = ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        // Any failure to open counts as in use, whatever the reason, so an unreadable file keeps
        // the folder.
        open = true;
      } else {
        ::CloseHandle(file);
      }
    }
    return !open;
  });
  return open;
}

bool remove_wide_tree(const std::wstring& folder) {
  bool whole = true;
  for_each_entry(folder, [&](const WIN32_FIND_DATAW& found) {
    const std::wstring path = folder + L"\\" + found.cFileName;
    // A read-only entry cannot be deleted, so that flag is cleared first.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      ::SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (is_folder(found)) {
      // A junction or folder link goes itself; what it points to is never entered.
      const bool gone = is_link(found) ? ::RemoveDirectoryW(path.c_str()) != 0 : remove_wide_tree(path);
      if (!gone) whole = false;
    } else if (!::DeleteFileW(path.c_str())) {
      whole = false;
    }
    return true;
  });
  // The folder itself goes last, after its contents. The result is false when it stays or when any
  // entry inside it stayed.
  return ::RemoveDirectoryW(folder.c_str()) && whole;
}

}  // namespace

std::vector<TempEntry> list_entries(const std::string& folder) {
  std::vector<TempEntry> entries;
  for_each_entry(widen(folder), [&](const WIN32_FIND_DATAW& found) {
    TempEntry entry;
    entry.name = narrow(found.cFileName);
    entry.plain_folder = is_folder(found) && !is_link(found);
    entry.ours = true;  // the temporary folder is the user's own
    // The last write time is the age the cleanup rule compares against kStagingFolderMinimumAge.
    entry.modified = to_time_point(found.ftLastWriteTime);
    entries.push_back(std::move(entry));
    return true;
  });
  return entries;
}

bool in_use(const std::string& folder) {
  return any_file_open(widen(folder));
}

bool remove_tree(const std::string& folder) {
  return remove_wide_tree(widen(folder));
}

}  // namespace zunri::update::staging_cleanup_os
