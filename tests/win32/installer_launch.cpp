// Runs a setup executable the way the update hand-off does and checks what the program it
// starts receives. The installer under test installs the command-line recorder
// (record_command_line.cpp) as its program.
//
//   installer_launch <setup.exe> <record file> table
//       the update's command line (/P /UPDATE /R /ARGS + the argument table, quoted as the
//       hand-off quotes them); the program must get each argument exactly
//   installer_launch <setup.exe> <record file> long
//       the same with a list of arguments far beyond NSIS's 1024-character strings
//   installer_launch <setup.exe> <record file> raw <parameters> [expected arguments...]
//       the parameters as they stand; the program must get the expected arguments
//   installer_launch <setup.exe> <record file> raw-not-started <parameters>
//       the parameters as they stand; the program must not be started
//
// Exit code 0 when the installer succeeded and the program got what it should; the
// installer's own non-zero exit code is passed on.

#include <windows.h>
// (after windows.h, which it builds on)
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/windows_text.h"
#include "update/installer_command.h"

namespace {

using zunri::support::narrow;
using zunri::support::widen;

// The arguments whose quoting must survive the trip through the installer.
const std::vector<std::string> kArgumentTable = {
    "two words", "say \"hi\"", "C:\\My Files\\", "",          "Zürich ✓ 名前", "/S", "--name=a b",
    "/D=x",      "plain",      "a\\\\b",         "tab\there", "end\\",         "\"", "/UPDATE",
};

std::vector<std::string> long_argument_list() {
  std::vector<std::string> arguments;
  for (int i = 0; i < 60; ++i)
    arguments.push_back("argument " + std::to_string(i) + " with \"quotes\" and blanks \\");
  return arguments;
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The recorder writes its file in one go and closes it; a file that cannot be opened yet is
// still being written.
std::string wait_for_record(const std::wstring& path, DWORD timeout_ms) {
  for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return read_file(path);
    }
    Sleep(100);
  }
  return {};
}

std::string shown(const std::string& text) {
  std::string out = "[";
  for (unsigned char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "]";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: installer_launch <setup.exe> <record file> table|long|raw|raw-not-started ...\n");
    return 2;
  }
  const std::wstring setup = argv[1];
  const std::wstring record = argv[2];
  const std::wstring mode = argv[3];
  std::vector<std::string> expected;
  std::string parameters;
  bool expect_started = true;
  if (mode == L"table" || mode == L"long") {
    expected = mode == L"table" ? kArgumentTable : long_argument_list();
    parameters =
        zunri::update::installer_command(zunri::update::InstallerKind::setup_executable, narrow(setup),
                                         zunri::update::InstallMode::passive, expected, {}, std::nullopt)
            .parameters;
  } else if ((mode == L"raw" || mode == L"raw-not-started") && argc >= 5) {
    parameters = narrow(argv[4]);
    for (int i = 5; i < argc; ++i) expected.push_back(narrow(argv[i]));
    expect_started = mode == L"raw";
  } else {
    std::fprintf(stderr, "unknown mode\n");
    return 2;
  }

  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"ZUNRI_RECORD_FILE", record.c_str());
  std::wstring command_line = L"\"" + setup + L"\" " + widen(parameters);
  std::printf("installer parameters: %zu characters\n", parameters.size());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(setup.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "could not start the installer: %s\n",
                 zunri::support::windows_error_text(GetLastError()).c_str());
    return 2;
  }
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "the installer did not end within 120 s\n");
    TerminateProcess(process.hProcess, 1);
    return 2;
  }
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  if (status != 0) {
    std::fprintf(stderr, "the installer failed with exit code %lu\n", status);
    return static_cast<int>(status);
  }

  if (!expect_started) {
    Sleep(3000);
    if (file_exists(record)) {
      std::fprintf(stderr, "the program was started: %s\n", read_file(record).c_str());
      return 1;
    }
    std::printf("the program was not started\n");
    return 0;
  }
  const std::string line = wait_for_record(record, 30000);
  if (line.empty()) {
    std::fprintf(stderr, "the program was not started within 30 s\n");
    return 1;
  }
  // Read back by the system's own rules.
  int count = 0;
  wchar_t** split = CommandLineToArgvW(widen(line).c_str(), &count);
  if (!split || count < 1) return 1;
  std::vector<std::string> seen;
  for (int i = 1; i < count; ++i) seen.push_back(narrow(split[i]));
  const std::string program = narrow(split[0]);
  LocalFree(split);

  int failures = 0;
  // The installed program, in the per-user programs folder.
  const std::string local = narrow(_wgetenv(L"LOCALAPPDATA") ? _wgetenv(L"LOCALAPPDATA") : L"");
  const std::string installed = local + "\\Programs\\Zunri\\zunri.exe";
  if (local.empty() ||
      CompareStringOrdinal(widen(program).c_str(), -1, widen(installed).c_str(), -1, TRUE) != CSTR_EQUAL) {
    std::fprintf(stderr, "started %s, expected %s\n", program.c_str(), installed.c_str());
    ++failures;
  }
  if (seen.size() != expected.size()) {
    std::fprintf(stderr, "the program got %zu arguments, expected %zu; its command line: %s\n", seen.size(),
                 expected.size(), line.c_str());
    ++failures;
  }
  for (size_t i = 0; i < seen.size() && i < expected.size(); ++i) {
    if (seen[i] != expected[i]) {
      std::fprintf(stderr, "argument %zu: got %s, expected %s\n", i + 1, shown(seen[i]).c_str(),
                   shown(expected[i]).c_str());
      ++failures;
    }
  }
  if (failures) return 1;
  std::printf("the program got its %zu arguments intact\n", seen.size());
  return 0;
}
