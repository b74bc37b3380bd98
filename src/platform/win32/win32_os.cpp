// Operating-system services on Windows: the URL opener, per-user folders (known folders),
// the temporary folder and starting programs through the shell.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include "platform/win32/shell_execute_error.h"
#include "platform/win32/win32_backend.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

// The shell may hand a start to COM-based handlers: the calling thread needs an apartment.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

Result<std::string> known_folder(REFKNOWNFOLDERID id, const char* what, std::string_view identifier) {
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::string folder = SUCCEEDED(found) && path ? narrow(path) : std::string();
  CoTaskMemFree(path);
  if (folder.empty()) return fail(std::string("cannot find the ") + what + " folder");
  return folder + "\\" + std::string(identifier);
}

}  // namespace

Status Win32Platform::open_url(const std::string& url) {
  ComApartment apartment;
  const std::wstring address = widen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;  // the default action for the address
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fail("cannot open the address: " + windows_error_text(GetLastError()));
  return {};
}

Result<std::string> Win32Platform::roaming_data_dir(std::string_view identifier) const {
  return known_folder(FOLDERID_RoamingAppData, "roaming application-data", identifier);
}

Result<std::string> Win32Platform::local_data_dir(std::string_view identifier) const {
  return known_folder(FOLDERID_LocalAppData, "local application-data", identifier);
}

Result<std::string> Win32Platform::temp_dir() const {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length >= std::size(buffer)) return fail("cannot find the temporary folder");
  std::wstring folder(buffer, length);
  // Without the trailing separator, like every other folder the platform names.
  if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return narrow(folder);
}

Status Win32Platform::launch(const std::string& program, const std::string& parameters) {
  ComApartment apartment;
  const std::wstring file = widen(program);
  const std::wstring text = widen(parameters);
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), text.c_str(), nullptr, SW_SHOW));
  if (started > 32) return {};
  return fail(shell_execute_error_text(static_cast<long long>(started)));
}

}  // namespace zunri::platform::win32
