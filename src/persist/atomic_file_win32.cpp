#include <windows.h>

#include <atomic>

#include "persist/atomic_file.h"
#include "persist/temporary_files.h"
#include "support/windows_text.h"

namespace zunri::persist {
namespace {

using support::widen;
using support::windows_error_text;

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // True when the handle closed cleanly (or was not open).
  bool close() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

Status write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const DWORD chunk = content.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(content.size());
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) {
      return fail("write failed: " + windows_error_text(::GetLastError()));
    }
    content.remove_prefix(written);
  }
  return {};
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view content) {
  const std::wstring target = widen(path);
  const auto separator = path.find_last_of("/\\");
  const std::wstring folder =
      separator == std::string::npos ? std::wstring() : widen(path.substr(0, separator + 1));
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  // A new file beside the target, made exclusively and named after this process (see
  // temporary_files.h); the name only has to be unused.
  static std::atomic<unsigned> counter{0};
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder + widen(temporary_file_name(name, ::GetCurrentProcessId(), counter++));
    created =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return fail("cannot create a temporary file beside " + path + ": " + windows_error_text(error));
      }
    }
  }
  FileHandle file(created);
  if (!file.valid()) return fail("cannot create a temporary file beside " + path);

  Status written = write_all(file.get(), content);
  // The data must be on disk before the rename makes it the file, or a power cut could
  // leave the new name pointing at empty blocks.
  if (written && !::FlushFileBuffers(file.get())) {
    written = fail("flushing failed: " + windows_error_text(::GetLastError()));
  }
  if (!file.close() && written) written = fail("close failed: " + windows_error_text(::GetLastError()));
  // One call for a first save and a replacement alike; write-through makes the rename itself
  // durable before it returns.
  if (written &&
      !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = fail("cannot replace " + path + ": " + windows_error_text(::GetLastError()));
  }
  if (!written) ::DeleteFileW(temp.c_str());
  return written;
}

}  // namespace zunri::persist
