#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "support/windows_text.h"
#include "update/staging_os.h"

namespace zunri::update::staging_os {
namespace {

using support::narrow;
using support::widen;
using support::windows_error_text;

std::string os_error(std::string_view what) {
  return std::string(what) + ": " + windows_error_text(::GetLastError());
}

HANDLE handle_of(FolderHandle folder) {
  return reinterpret_cast<HANDLE>(folder);
}

std::wstring join(const std::string& folder_path, const std::vector<std::string>& parts, size_t count) {
  std::wstring path = widen(folder_path);
  for (size_t i = 0; i < count; ++i) path += L"\\" + widen(parts[i]);
  return path;
}

// An existing folder that is a real folder, not a link or junction to somewhere else.
bool is_plain_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

Status make_folders(const std::string& folder_path, const std::vector<std::string>& parts, size_t count) {
  for (size_t i = 1; i <= count; ++i) {
    const std::wstring path = join(folder_path, parts, i);
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return fail(os_error("creating folder " + parts[i - 1] + " failed"));
    }
    if (!is_plain_folder(path))
      return fail("creating folder " + parts[i - 1] + " failed: not a plain folder");
  }
  return {};
}

}  // namespace

Result<FolderHandle> create_exclusive_folder(const std::string& path) {
  const std::wstring wide = widen(path);
  // CreateDirectoryW never reuses what exists (a folder, a file or a link of that name all fail).
  if (!::CreateDirectoryW(wide.c_str(), nullptr)) return fail(os_error("creating " + path + " failed"));
  // Held open without delete sharing, so the folder cannot be renamed or replaced while it
  // is in use; opened as itself, not through a link.
  HANDLE folder = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail(os_error("opening " + path + " failed"));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(folder);
    return fail("the staging folder " + path + " is not the one created");
  }
  return reinterpret_cast<FolderHandle>(folder);
}

void close_folder(FolderHandle folder) {
  ::CloseHandle(handle_of(folder));
}

Status check_component(std::string_view name) {
  // Characters the file system refuses or reads as a stream or device syntax.
  for (unsigned char c : name) {
    if (c < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      return fail("archive entry with a name Windows cannot hold");
    }
  }
  // Windows drops trailing dots and blanks, so ".. " would name the parent folder.
  if (name.back() == '.' || name.back() == ' ') return fail("archive entry with a name Windows would change");
  // Device names, with or without an extension, open the device instead of a file.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  static constexpr std::array<std::string_view, 22> kDevices = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
    return fail("archive entry with a device name");
  }
  return {};
}

OutputFile::~OutputFile() {
  if (handle_ != kNoFolder) ::CloseHandle(handle_of(handle_));
}

Status OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr)) {
      return fail(os_error("writing a staged file failed"));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<OutputFile> create_file(FolderHandle, const std::string& folder_path,
                               const std::vector<std::string>& parts, bool, bool exclusive) {
  auto folders = make_folders(folder_path, parts, parts.size() - 1);
  if (!folders) return fail(folders.error());
  const std::wstring path = join(folder_path, parts, parts.size());
  // A link in the file's place is replaced or refused, never followed.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const std::string shown = parts.size() == 1 ? narrow(path) : parts.back();
    return fail(os_error("creating " + shown + " failed"));
  }
  return OutputFile(reinterpret_cast<FolderHandle>(file));
}

Status create_folders(FolderHandle, const std::string& folder_path, const std::vector<std::string>& parts) {
  return make_folders(folder_path, parts, parts.size());
}

void remove_file(FolderHandle, const std::string& folder_path, std::string_view name) {
  ::DeleteFileW(join(folder_path, {std::string(name)}, 1).c_str());
}

bool is_own_install_program(std::string_view) {
  return false;  // the setup executable and the Windows Installer package are all there is
}

Result<std::vector<std::string>> list_folder(FolderHandle, const std::string& folder_path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((widen(folder_path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return fail(os_error("listing the staging folder failed"));
  std::vector<std::string> names;
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

}  // namespace zunri::update::staging_os
