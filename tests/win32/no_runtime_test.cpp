// The real zunri.exe where no WebView2 runtime exists (wine has none): started with the SDK's
// WebView2Loader.dll beside it, and from a folder without the loader, it tells the user in a
// message box that the runtime is missing and where to get it, writes the same to standard
// error, and ends with exit status 1 once the box is closed — never silently, never a crash.
// While the box shows, the box is all there is: no window of the shell, no tray icon.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/windows_text.h"

namespace {

using zunri::support::narrow;
using zunri::support::widen;

// The build's zunri.exe, a path on the Linux side: wine sees it on drive Z.
std::wstring zunri_exe() {
  std::wstring path = widen(ZUNRI_EXE_PATH);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + path;
}

std::wstring folder_of(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Every text of a window's children, joined.
std::wstring texts_of(HWND window) {
  std::wstring all;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t buffer[2048] = {};
        GetWindowTextW(child, buffer, 2048);
        *reinterpret_cast<std::wstring*>(data) += buffer;
        *reinterpret_cast<std::wstring*>(data) += L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// The dialog window titled "Zunri" of process `pid`, waited for up to `bound`.
HWND wait_for_dialog(DWORD pid, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    HWND found = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", L"Zunri"); w;
         w = FindWindowExW(nullptr, w, L"#32770", L"Zunri")) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid) found = w;
    }
    if (found) return found;
    Sleep(50);
  }
  return nullptr;
}

std::string read_file(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

struct Outcome {
  bool dialog_shown = false;
  std::wstring dialog_text;
  int shell_windows_while_shown = 0;  // the backend's windows of the process, hidden ones too
  bool tray_icon_while_shown = false;
  bool ended = false;
  DWORD exit_code = 0;
  std::string standard_error;
};

int shell_windows_of(DWORD pid) {
  int count = 0;
  for (HWND w = FindWindowExW(nullptr, nullptr, L"ZunriWindow", nullptr); w;
       w = FindWindowExW(nullptr, w, L"ZunriWindow", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) ++count;
  }
  return count;
}

// Whether wine's stand-alone notification area (its tray where no X tray host runs) shows an
// icon: no other program of this test makes one.
bool tray_icon_shown() {
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  return tray && FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
}

// Runs `exe` with its standard error in a file, closes the box it shows, and waits for its end.
Outcome run_without_runtime(const std::wstring& exe, const std::wstring& scratch) {
  Outcome outcome;
  const std::wstring error_path = scratch + L"stderr.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE error_file =
      CreateFileW(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = error_file;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder_of(exe).c_str(),
                      &startup, &process)) {
    CloseHandle(error_file);
    ADD_FAILURE() << "cannot start " << narrow(exe) << ": error " << GetLastError();
    return outcome;
  }
  CloseHandle(error_file);
  if (HWND dialog = wait_for_dialog(process.dwProcessId, std::chrono::seconds(60))) {
    outcome.dialog_shown = true;
    Sleep(200);  // the dialog's controls are made just after the window
    outcome.dialog_text = texts_of(dialog);
    outcome.shell_windows_while_shown = shell_windows_of(process.dwProcessId);
    outcome.tray_icon_while_shown = tray_icon_shown();
    // Closing the box is all the user can do.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  }
  outcome.ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
  if (!outcome.ended) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &outcome.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  outcome.standard_error = read_file(error_path);
  return outcome;
}

std::wstring new_scratch_folder(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

void expect_runtime_missing_reported(const Outcome& outcome) {
  EXPECT_TRUE(outcome.dialog_shown) << "no message box titled Zunri";
  EXPECT_EQ(outcome.shell_windows_while_shown, 0) << "a window of the shell behind the message";
  EXPECT_FALSE(outcome.tray_icon_while_shown) << "a tray icon while the message shows";
  EXPECT_TRUE(outcome.ended) << "the process did not end after its box was closed";
  EXPECT_EQ(outcome.exit_code, 1u);
  EXPECT_NE(outcome.standard_error.find("Microsoft Edge WebView2 Runtime"), std::string::npos)
      << outcome.standard_error;
  EXPECT_NE(outcome.standard_error.find("https://developer.microsoft.com/microsoft-edge/webview2/"),
            std::string::npos)
      << outcome.standard_error;
  // Where the dialog's implementation shows its text in child windows, it is the same text.
  if (outcome.dialog_text.find(L"WebView2") != std::wstring::npos) {
    EXPECT_NE(outcome.dialog_text.find(L"Evergreen WebView2 Runtime"), std::wstring::npos);
  }
}

TEST(NoRuntime, TheSdkLoaderBesideZunriFindsNoRuntimeAndTheUserIsTold) {
  const std::wstring exe = zunri_exe();
  ASSERT_NE(GetFileAttributesW((folder_of(exe) + L"WebView2Loader.dll").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the build puts the SDK's loader beside zunri.exe";
  const Outcome outcome = run_without_runtime(exe, new_scratch_folder(L"zunri-no-runtime-sdk-"));
  expect_runtime_missing_reported(outcome);
  // The SDK's loader was loaded and answered: not the missing-loader road.
  EXPECT_EQ(outcome.standard_error.find("cannot load WebView2Loader.dll"), std::string::npos)
      << outcome.standard_error;
}

TEST(NoRuntime, WithoutTheLoaderBesideZunriTheUserIsToldTheSame) {
  const std::wstring folder = new_scratch_folder(L"zunri-no-loader-");
  const std::wstring copy = folder + L"zunri.exe";
  ASSERT_TRUE(CopyFileW(zunri_exe().c_str(), copy.c_str(), FALSE)) << "error " << GetLastError();
  const Outcome outcome = run_without_runtime(copy, folder);
  expect_runtime_missing_reported(outcome);
  EXPECT_NE(outcome.standard_error.find("cannot load WebView2Loader.dll"), std::string::npos)
      << outcome.standard_error;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
