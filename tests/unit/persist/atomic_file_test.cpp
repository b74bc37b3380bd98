/*
 * Checks replace_file_atomically against a real temporary folder. It creates or overwrites a file
 * with the given content, empty content included. After a success or a failed write the folder
 * holds only the target file, so no temporary copy is left behind. On POSIX a failing write is
 * forced by lowering the process's file-size limit.
 */
#include "persist/atomic_file.h"

#include <csignal>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace zunri::persist {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

size_t entries_in(const std::string& folder) {
  size_t n = 0;
  // Every entry is counted, so a leftover temporary file would raise the count above one.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFile, CreatesAndReplaces) {
  TempFolder folder;
  const std::string path = folder.path() + "/state.json";
  ASSERT_TRUE(replace_file_atomically(path, "first").ok());
  EXPECT_EQ(read_file(path), "first");
  ASSERT_TRUE(replace_file_atomically(path, "second, longer").ok());
  EXPECT_EQ(read_file(path), "second, longer");
  ASSERT_TRUE(replace_file_atomically(path, "").ok());
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

// A write that fails half-way (here: the file-size limit stands in for a full disk) leaves
// the old file whole and no temporary file behind.
TEST(AtomicFile, FailedWriteKeepsTheOldFileIntact) {
  TempFolder folder;
  const std::string path = folder.path() + "/state.json";
  const std::string old_content = "{\"old\": true}";
  write_file(path, old_content);

#ifdef _WIN32
  GTEST_SKIP() << "Windows has no per-process file-size limit to stand in for a full disk";
#else
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead of
  // ending the test process. The limit and the handler are restored before any assertion can
  // return early.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 4096 bytes is well below the 100000-byte content, so the write has to fail part way through.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status written = replace_file_atomically(path, std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(written.ok());
  EXPECT_EQ(read_file(path), old_content);
  EXPECT_EQ(entries_in(folder.path()), 1u);
#endif
}

TEST(AtomicFile, MissingFolderFailsWithoutCreatingAnything) {
  TempFolder folder;
  const std::string path = folder.path() + "/absent/state.json";
  // The missing parent folder is not created on demand.
  EXPECT_FALSE(replace_file_atomically(path, "x").ok());
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/absent"));
}

}  // namespace
}  // namespace zunri::persist
