#include "persist/temporary_files.h"

#include <filesystem>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "persist/temporary_files_os.h"
#include "persist/window_state_file.h"
#include "temp_folder.h"
#include "unit/printers.h"

namespace zunri::persist {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr std::string_view kState = ".window-state.json";

TEST(TemporaryFiles, OwnerIsReadFromTheTargetsOwnTemporaryNamesOnly) {
  struct Case {
    const char* name;
    std::optional<uint32_t> owner;
  };
  const Case cases[] = {
      {".window-state.json.4242-0.tmp", 4242},
      {".window-state.json.1-17.tmp", 1},
      {".window-state.json.4294967295-3.tmp", 4294967295u},
      {".window-state.json", std::nullopt},           // the file itself
      {".window-state.json.tmp", std::nullopt},       // no process id
      {".window-state.json.4242.tmp", std::nullopt},  // no counter
      {".window-state.json.4242-.tmp", std::nullopt},
      {".window-state.json.-1.tmp", std::nullopt},
      {".window-state.json.0-1.tmp", std::nullopt},           // no process has id 0
      {".window-state.json.4294967296-0.tmp", std::nullopt},  // beyond 32 bits
      {".window-state.json.42a-0.tmp", std::nullopt},
      {".window-state.json.+42-0.tmp", std::nullopt},
      {".window-state.json.4242-0.tmp.bak", std::nullopt},
      {".window-state.json.4242-0", std::nullopt},
      {".window-state.json4242-0.tmp", std::nullopt},  // not beside the name: another file's
      {"x.window-state.json.4242-0.tmp", std::nullopt},
      {"other.json.4242-0.tmp", std::nullopt},      // another file's temporary file
      {".window-state.json.aBc123", std::nullopt},  // the old random names are not ours to judge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(temporary_file_owner(kState, c.name), c.owner);
  }
  EXPECT_EQ(temporary_file_owner(kState, temporary_file_name(kState, 977, 12)), 977u);
  EXPECT_EQ(temporary_file_name(kState, 977, 12), ".window-state.json.977-12.tmp");
}

// A process of our own, started and (for `ended`) gone again, so that its id is known unused
// or known in use.
class ChildProcess {
 public:
  ChildProcess() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Suspended: it never runs a line, it only holds its id.
    if (::CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                         &info)) {
      process_ = info.hProcess;
      ::CloseHandle(info.hThread);
      id_ = info.dwProcessId;
    }
#else
    pid_ = ::fork();
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
    id_ = pid_ > 0 ? static_cast<uint32_t>(pid_) : 0;
#endif
  }
  ~ChildProcess() {
    end();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  uint32_t id() const {
    return id_;
  }
  // Ends the process and reaps it: its id is then unused.
  void end() {
#ifdef _WIN32
    if (!process_) return;
    ::TerminateProcess(process_, 0);
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
    process_ = nullptr;
#else
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
#endif
  }

 private:
  uint32_t id_ = 0;
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
};

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(TemporaryFiles, ProcessLivenessIsTheSystemsView) {
  ChildProcess child;
  ASSERT_NE(child.id(), 0u);
  EXPECT_TRUE(temporary_files_os::process_is_running(temporary_files_os::current_process_id()));
  EXPECT_TRUE(temporary_files_os::process_is_running(child.id()));
  child.end();
  EXPECT_FALSE(temporary_files_os::process_is_running(child.id()));
}

// A save killed half-way left its temporary file; the next save removes it, and only it:
// files of running writers and every other file stay.
TEST(TemporaryFiles, SaveRemovesTheTemporaryFilesOfEndedWritersOnly) {
  TempFolder folder;
  const std::string path = folder.path() + "/" + std::string(kState);
  ChildProcess ended;
  ChildProcess running;
  ASSERT_NE(ended.id(), 0u);
  ASSERT_NE(running.id(), 0u);
  ended.end();
  const uint32_t own = temporary_files_os::current_process_id();

  const std::string stale = temporary_file_name(kState, ended.id(), 0);
  const std::string stale_later = temporary_file_name(kState, ended.id(), 7);
  const std::set<std::string> kept = {
      temporary_file_name(kState, running.id(), 0),      // another process is writing it now
      temporary_file_name(kState, own, 1000),            // this process's own
      temporary_file_name("other.json", ended.id(), 0),  // another file's
      std::string(kState) + ".bak",
      "notes.txt",
  };
  for (const auto& name : kept) write_file(folder.path() + "/" + name, "kept");
  write_file(folder.path() + "/" + stale, "{\"main\": {\"wid");
  write_file(folder.path() + "/" + stale_later, "");

  StateCache cache;
  cache["main"] = WindowState{};
  cache["main"].width = 640;
  ASSERT_TRUE(save_window_state_file(path, cache).ok());

  std::set<std::string> expected = kept;
  expected.insert(std::string(kState));
  EXPECT_EQ(names_in(folder.path()), expected);
  EXPECT_NE(read_file(path).find("\"width\": 640"), std::string::npos);
  for (const auto& name : kept) EXPECT_EQ(read_file(folder.path() + "/" + name), "kept") << name;
}

}  // namespace
}  // namespace zunri::persist
