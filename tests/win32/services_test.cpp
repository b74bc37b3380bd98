// The Windows operating-system services against wine's real Win32: the single-instance
// handoff between two processes, the installer hand-off through ShellExecuteW, the window-state
// file in the roaming folder under kills, known folders, random bytes and the fail-fast end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>  // first: the others build on it
#include <shellapi.h>
// clang-format on

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "persist/handoff_payload.h"
#include "persist/single_instance_facility.h"
#include "persist/window_state_facility.h"
#include "persist/window_state_file.h"
#include "platform/fail_fast.h"
#include "platform/single_instance.h"
#include "platform/win32/shell_execute_error.h"
#include "update/installer.h"
#include "win32_test_support.h"

namespace zunri::win32_test {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// Each test uses identifiers of its own, so no two tests share a mutex or a window.
constexpr char kHandoffIdentifier[] = "test.zunri.handoff";
constexpr char kLonelyIdentifier[] = "test.zunri.lonely";

// Starts this program again with `arguments` (a raw command-line tail) in `folder`; returns
// its exit code once it ends, pumping this thread's messages meanwhile (the child's handoff
// is received here).
DWORD run_child(const std::wstring& arguments, const std::wstring& folder = L"") {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return 0xFFFFFFFF;
  }
  CloseHandle(process.hThread);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0) {
    pump_once();
    if (std::chrono::steady_clock::now() > end) {
      TerminateProcess(process.hProcess, 0xFFFFFFFE);
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

// ---- single instance ---------------------------------------------------------------------

struct Received {
  std::vector<std::string> arguments;
  std::string working_directory;
};

TEST(Win32SingleInstance, ASecondProcessHandsItsLaunchOverAndEndsWithZero) {
  auto platform = make_platform();
  std::vector<Received> received;
  persist::SingleInstanceFacility facility(platform::make_single_instance(kHandoffIdentifier),
                                           [&](platform::Platform&, const std::vector<std::string>& arguments,
                                               const std::string& working_directory) {
                                             received.push_back({arguments, working_directory});
                                           });
  ASSERT_TRUE(facility.initialize(*platform).ok());
  // The receiver: a top-level window of no size found by class and title.
  HWND receiver = FindWindowW(L"test.zunri.handoff-sic", L"test.zunri.handoff-siw");
  ASSERT_TRUE(receiver);
  // (The system adds WS_CLIPSIBLINGS to every top-level window itself.)
  const LONG_PTR style = GetWindowLongPtrW(receiver, GWL_STYLE);
  EXPECT_EQ(style & ~static_cast<LONG_PTR>(WS_CLIPSIBLINGS), static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(receiver, GWL_EXSTYLE)), 0x080800A0u);

  // Blanks, quotes, non-ASCII and an empty argument, from a folder with a blank and non-ASCII.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"zunri hand\u00f6ff";
  CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD code =
      run_child(L"--hand-over \"two words\" \"say \\\"hi\\\"\" \u00fcn\u00efc\u00f6de\u2603 \"\"", folder);
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(received.size(), 1u);
  ASSERT_EQ(received[0].arguments.size(), 6u);
  EXPECT_THAT(received[0].arguments[0], EndsWith("win32_services_test.exe"));
  EXPECT_EQ(std::vector<std::string>(received[0].arguments.begin() + 1, received[0].arguments.end()),
            (std::vector<std::string>{"--hand-over", "two words", "say \"hi\"",
                                      "\u00fcn\u00efc\u00f6de\u2603", ""}));
  EXPECT_EQ(received[0].working_directory, narrow(folder));

  // The older format (fields joined by "|", read up to the first 0x00) and any other value,
  // sent from another thread as another program would: each is answered 1.
  std::atomic<LRESULT> answer_1542{0};
  std::atomic<LRESULT> answer_other{0};
  std::thread sender([&] {
    const std::string older = std::string("C:\\work|zunri.exe|--flag") + '\0' + "ignored";
    COPYDATASTRUCT data{1542, static_cast<DWORD>(older.size()), const_cast<char*>(older.data())};
    DWORD_PTR result = 0;
    SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000,
                        &result);
    answer_1542 = static_cast<LRESULT>(result);
    const std::string other = "C:\\elsewhere";
    data = {1544, static_cast<DWORD>(other.size()), const_cast<char*>(other.data())};
    SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000,
                        &result);
    answer_other = static_cast<LRESULT>(result);
  });
  ASSERT_TRUE(pump_until([&] { return answer_other.load() != 0; }));
  sender.join();
  EXPECT_EQ(answer_1542.load(), 1);
  EXPECT_EQ(answer_other.load(), 1);
  ASSERT_EQ(received.size(), 2u) << "the unknown value is answered and ignored";
  EXPECT_EQ(received[1].working_directory, "C:\\work");
  EXPECT_EQ(received[1].arguments, (std::vector<std::string>{"zunri.exe", "--flag"}));

  // At the end of the run the mutex and the window go: the next launch is a first instance.
  facility.on_exit(*platform);
  EXPECT_FALSE(FindWindowW(L"test.zunri.handoff-sic", L"test.zunri.handoff-siw"));
  auto next = platform::make_single_instance(kHandoffIdentifier);
  EXPECT_TRUE(next->acquire());
}

TEST(Win32SingleInstance, WithoutTheFirstInstancesWindowALaterLaunchCarriesOn) {
  // The mutex exists but nobody receives (the first instance is still starting).
  auto holder = platform::make_single_instance(kLonelyIdentifier);
  ASSERT_TRUE(holder->acquire());
  EXPECT_EQ(run_child(L"--carry-on"), 3u) << "the child goes on as an ordinary instance";
  holder->release();
}

// ---- installer hand-off ------------------------------------------------------------------

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Win32Launch, AStagedInstallerGetsThePassiveUpdateCommandLine) {
  auto platform = make_platform();
  const std::string installer = read_file(program_folder() + L"win32_record_command_line.exe");
  ASSERT_THAT(installer, StartsWith("MZ"));
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring record = std::wstring(temp) + L"zunri-recorded-command-line.txt";
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"ZUNRI_RECORD_FILE", record.c_str());

  update::AvailableUpdate release;
  release.version = "0.2.0";
  update::InstallSettings settings;
  settings.product_name = "Zunri";
  settings.install_mode = update::InstallMode::passive;
  settings.process_args = {
      "C:\\Program Files\\Zunri\\zunri.exe", "C:\\My Files\\", "two words", "", "a/b", "say \"hi\"", "plain"};
  bool cleaned_up = false;
  settings.before_exit = [&] { cleaned_up = true; };
  ASSERT_TRUE(update::stage_and_launch(*platform, settings, release, installer).ok());
  EXPECT_TRUE(cleaned_up);
  ASSERT_TRUE(pump_until([&] { return !read_file(record).empty(); }));

  const std::string line = read_file(record);
  // The staged file in a new folder of the temporary folder, then the parameters as the
  // installer receives them: each argument quoted by the setup-program rule.
  const std::string parameters =
      " /P /UPDATE /R /ARGS \"C:\\My Files\\\\\" \"two words\" \"\" \"a/b\" \"say \\\"hi\\\"\" plain";
  EXPECT_THAT(line, EndsWith("\\Zunri-0.2.0-installer.exe\"" + parameters)) << line;
  EXPECT_THAT(line, StartsWith("\"" + platform->temp_dir().value() + "\\Zunri-0.2.0-updater-")) << line;
  // Read back by the system's own rules, the installer sees the program's arguments intact.
  int count = 0;
  wchar_t** split = CommandLineToArgvW(widen(line).c_str(), &count);
  ASSERT_TRUE(split);
  std::vector<std::string> seen;
  for (int i = 1; i < count; ++i) seen.push_back(narrow(split[i]));
  LocalFree(split);
  EXPECT_EQ(seen, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "C:\\My Files\\", "two words", "",
                                            "a/b", "say \"hi\"", "plain"}));
  DeleteFileW(record.c_str());
}

TEST(Win32Launch, AMissingProgramGivesTheSystemsFileNotFoundText) {
  auto platform = make_platform();
  auto started = platform->launch("C:\\nowhere\\Zunri-0.2.0-installer.exe", "/P /UPDATE /R /ARGS");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), support::windows_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_THAT(started.error(), EndsWith(" (error 2)"));
  EXPECT_GT(started.error().size(), std::string(" (error 2)").size()) << "the system's text comes first";
}

TEST(Win32Launch, ShellExecuteCodesHaveTheirTexts) {
  struct Case {
    long long code;
    std::string text;
  };
  const Case cases[] = {
      {0, "the system is out of memory or resources"},
      {26, "a sharing violation occurred"},
      {27, "no application is associated with the installer"},
      {31, "no application is associated with the installer"},
      {28, "the DDE transaction failed"},
      {29, "the DDE transaction failed"},
      {30, "the DDE transaction failed"},
      {32, "the specified DLL was not found"},
      {1, "ShellExecuteW failed with code 1"},
      {4, "ShellExecuteW failed with code 4"},
      {2, support::windows_error_text(2)},
      {3, support::windows_error_text(3)},
      {5, support::windows_error_text(5)},
      {8, support::windows_error_text(8)},
      {11, support::windows_error_text(11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(platform::win32::shell_execute_error_text(c.code), c.text);
  }
  EXPECT_THAT(support::windows_error_text(5), EndsWith("(error 5)"));
}

// ---- the window-state file ---------------------------------------------------------------

constexpr char kAppIdentifier[] = "app.zunri.desktop";
constexpr wchar_t kSaverReady[] = L"zunri-test-window-state-saver-ready";

// The records of save number `n`: every field follows from `n`, so content mixing two saves
// would not read back as any single one.
persist::StateCache numbered_states(uint32_t n) {
  const auto i = static_cast<int32_t>(n);
  persist::StateCache cache;
  cache["main"] = {n, n + 1, -i, i + 2, -i - 3, i + 4, n % 2 == 1, true, true, false};
  cache["buddy"] = {n + 5, n + 6, i + 7, -i - 8, i + 9, -i - 10, false, n % 3 == 0, true, false};
  return cache;
}

std::optional<uint32_t> save_number(const persist::StateCache& cache) {
  const auto main = cache.find("main");
  if (main == cache.end() || cache != numbered_states(main->second.width)) return std::nullopt;
  return main->second.width;
}

// The names in `folder` other than "." and "..".
std::vector<std::wstring> folder_entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

TEST(Win32WindowStateFile, LandsInTheRoamingFolderAndSurvivesKillsDuringTheSave) {
  // The known-folder call reads the prefix's own profile (not the environment), so this uses
  // the engine prefix's real roaming folder and puts back whatever was there.
  auto platform = make_platform();
  const std::string folder = platform->roaming_data_dir(kAppIdentifier).value();
  ASSERT_THAT(folder, EndsWith("\\AppData\\Roaming\\app.zunri.desktop"));
  const std::wstring wide_folder = widen(folder);
  const std::wstring file = wide_folder + L"\\.window-state.json";
  const bool folder_existed = GetFileAttributesW(wide_folder.c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::string kept = read_file(file);
  for (const auto& name : folder_entries(wide_folder)) DeleteFileW((wide_folder + L"\\" + name).c_str());

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --save-window-states";
  // Kills from the first save on to well into the loop.
  const DWORD delays_ms[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55};
  uint32_t last = 0;
  int rounds_with_leftovers = 0;
  std::set<std::wstring> leftovers;
  for (const DWORD delay : delays_ms) {
    SCOPED_TRACE(delay);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kSaverReady);
    ASSERT_TRUE(ready);
    ResetEvent(ready);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    CloseHandle(process.hThread);
    HANDLE both[2] = {ready, process.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, both, FALSE, 30000);
    if (woke == WAIT_OBJECT_0) Sleep(delay);
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(ready);
    ASSERT_EQ(woke, WAIT_OBJECT_0) << "the saver never saved (exit code " << code << ")";
    ASSERT_EQ(code, 9u) << "the saver stopped on its own: a save failed";

    // The file is whole, read by the program's own reader, and no older than the last round's.
    auto loaded = persist::load_window_state_file(narrow(file));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const auto number = save_number(*loaded);
    ASSERT_TRUE(number.has_value()) << "the records are not those of one save";
    EXPECT_GT(*number, last);
    last = *number;

    // A kill between creating the temporary file and renaming it leaves that file behind; it
    // must not stop the next save, and the next round's saver, which saved at least once,
    // removed the earlier rounds' (their writers no longer run).
    bool left_one = false;
    for (const auto& name : folder_entries(wide_folder)) {
      if (name == L".window-state.json") continue;
      EXPECT_FALSE(leftovers.count(name)) << "an earlier round's temporary file stayed: " << narrow(name);
      EXPECT_THAT(narrow(name), StartsWith(".window-state.json.")) << "a stray file";
      EXPECT_THAT(narrow(name), EndsWith(".tmp")) << "a stray file";
      leftovers.insert(name);
      left_one = true;
    }
    if (left_one) ++rounds_with_leftovers;
  }
  std::printf("window-state saves over %zu kills: %u; rounds that left a temporary file: %d\n",
              std::size(delays_ms), last, rounds_with_leftovers);

  for (const auto& name : folder_entries(wide_folder)) DeleteFileW((wide_folder + L"\\" + name).c_str());
  if (!kept.empty()) {
    std::ofstream(file.c_str(), std::ios::binary) << kept;
  } else if (!folder_existed) {
    RemoveDirectoryW(wide_folder.c_str());
  }
}

// ---- folders, random bytes, fail-fast ----------------------------------------------------

TEST(Win32System, KnownFoldersTemporaryFolderAndRandomBytes) {
  auto platform = make_platform();
  const std::string roaming = platform->roaming_data_dir("app.zunri.desktop").value();
  const std::string local = platform->local_data_dir("app.zunri.desktop").value();
  EXPECT_THAT(roaming, EndsWith("\\AppData\\Roaming\\app.zunri.desktop"));
  EXPECT_THAT(local, EndsWith("\\AppData\\Local\\app.zunri.desktop"));
  EXPECT_THAT(roaming, StartsWith("C:\\users\\"));

  const std::string temp = platform->temp_dir().value();
  EXPECT_NE(temp.back(), '\\');
  const DWORD attributes = GetFileAttributesW(widen(temp).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  std::vector<uint8_t> first(32), second(32);
  ASSERT_TRUE(platform->random_bytes(first).ok());
  ASSERT_TRUE(platform->random_bytes(second).ok());
  EXPECT_NE(first, second);
  EXPECT_NE(first, std::vector<uint8_t>(32, 0));
  EXPECT_TRUE(platform->random_bytes({}).ok());
}

TEST(Win32System, FailFastEndsAtOnceWithTheFailFastStatusAndNoExitHandlers) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring marker = std::wstring(temp) + L"zunri-fail-fast-marker.txt";
  DeleteFileW(marker.c_str());
  EXPECT_EQ(run_child(L"--fail-fast"), 0xC0000409u);  // STATUS_STACK_BUFFER_OVERRUN
  EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "an exit handler ran";
}

// ---- the child's side --------------------------------------------------------------------

// A later launch: the real facility over the real platform hands over and ends with 0.
int hand_over(const char* identifier) {
  auto platform = make_platform();
  persist::SingleInstanceFacility facility(platform::make_single_instance(identifier),
                                           [](platform::Platform&, const auto&, const auto&) {});
  if (!facility.initialize(*platform).ok()) return 1;
  return 3;  // still here: no first instance received the launch
}

// Saves the window-state file through the facility's own path and the real persistence code
// until killed, each save numbered one past the last; signals once the first save is done.
int save_window_states() {
  auto platform = make_platform();
  persist::WindowStateFacility facility{std::string(kAppIdentifier)};
  if (!facility.initialize(*platform).ok()) return 1;
  auto path = facility.file_path(*platform);
  if (!path) return 1;
  uint32_t number = facility.record("main") ? facility.record("main")->width : 0;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kSaverReady);
  if (!ready) return 1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (!persist::save_window_state_file(*path, numbered_states(++number)).ok()) return 2;
    SetEvent(ready);
  }
  return 4;  // never killed
}

int fail_fast() {
  std::atexit([] {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring marker = std::wstring(temp) + L"zunri-fail-fast-marker.txt";
    CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  });
  platform::terminate_fail_fast();
}

}  // namespace
}  // namespace zunri::win32_test

int wmain(int argc, wchar_t** argv) {
  using namespace zunri::win32_test;
  if (argc > 1 && std::wstring(argv[1]) == L"--hand-over") return hand_over(kHandoffIdentifier);
  if (argc > 1 && std::wstring(argv[1]) == L"--carry-on") return hand_over(kLonelyIdentifier);
  if (argc > 1 && std::wstring(argv[1]) == L"--fail-fast") return fail_fast();
  if (argc > 1 && std::wstring(argv[1]) == L"--save-window-states") return save_window_states();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
