/*
 * Tests the removal of staging folders that earlier updates left in the temporary folder.
 * is_staging_folder_name decides by name alone. is_leftover_staging_folder adds the entry kind,
 * ownership and age taken from a TempEntry. remove_leftover_staging_folders applies both rules to
 * a real folder and returns the names it deleted. The later tests build real trees, including a
 * symbolic link and, on Windows, a file held open, and check what survives.
 */
#include "update/staging_cleanup.h"

#include <filesystem>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "update_test_support.h"

namespace zunri::update {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::write_file;
namespace fs = std::filesystem;

TEST(StagingCleanup, OnlyTheProgramsOwnStagingNamesMatch) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The accepted pattern is the product name, a hyphen, a canonical version (pre-release and build
  // parts allowed), -updater-, then exactly six letters or digits. Matching is case-sensitive and
  // anchored at both ends.
  const Case cases[] = {
      {"Zunri-1.1.0-updater-aB3dE9", true},
      {"Zunri-0.2.0-rc.1+build.7-updater-000000", true},
      {"Zunri-1.1.0-updater-aB3dE", false},    // five characters
      {"Zunri-1.1.0-updater-aB3dE9x", false},  // seven
      {"Zunri-1.1.0-updater-aB3d_9", false},
      {"Zunri-1.1.0-updater-", false},
      {"Zunri--updater-aB3dE9", false},        // no version
      {"Zunri-v1.1.0-updater-aB3dE9", false},  // not a canonical version
      {"Zunri-1.1/0-updater-aB3dE9", false},
      {"Zunri-1.1.0-update-aB3dE9", false},
      {"zunri-1.1.0-updater-aB3dE9", false},  // another product's (names are case-sensitive)
      {"Other-1.1.0-updater-aB3dE9", false},
      {"Zunri-1.1.0-updater-aB3dE9.old", false},
      {"xZunri-1.1.0-updater-aB3dE9", false},
      {"Zunri", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_staging_folder_name(c.name, "Zunri"), c.matches);
  }
  // An empty product name matches nothing, even a name that would fit the pattern after an empty
  // prefix.
  EXPECT_FALSE(is_staging_folder_name("-1.1.0-updater-aB3dE9", ""));
}

TEST(StagingCleanup, LeftoverIsAnOldPlainFolderOfOurs) {
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* what;
    TempEntry entry;
    bool leftover;
  };
  const std::string name = "Zunri-1.1.0-updater-aB3dE9";
  // The entry fields follow the case labels: name, is a plain folder, belongs to this user,
  // modified at. An age of at least kStagingFolderMinimumAge counts, the boundary included. Nine
  // minutes is too young, and a modification time in the future never counts as old.
  const Case cases[] = {
      {"old folder", {name, true, true, now - 11min}, true},
      {"exactly the minimum age", {name, true, true, now - kStagingFolderMinimumAge}, true},
      {"an installer may still run from it", {name, true, true, now - 9min}, false},
      {"just made", {name, true, true, now}, false},
      {"modified in the future", {name, true, true, now + 1h}, false},
      {"a file or a link of that name", {name, false, true, now - 1h}, false},
      {"another user's", {name, true, false, now - 1h}, false},
      {"another name", {"Zunri-1.1.0-other-aB3dE9", true, true, now - 1h}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_leftover_staging_folder(c.entry, "Zunri", now), c.leftover);
  }
}

// Lists only the names of direct children, so tests compare what sits at the top level of a
// folder.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Real folders: the staging folders of earlier updates go with everything in them; anything
// else in the temporary folder stays, and so do folders too new to judge.
TEST(StagingCleanup, RemovesOldStagingFoldersOnly) {
  ScratchDir temp;
  // The elsewhere folder lies outside temp and gives the link case a target that must survive.
  ScratchDir elsewhere;
  const std::string old_update = "Zunri-1.1.0-updater-aB3dE9";
  const std::string old_zip_update = "Zunri-1.2.0-rc.1-updater-Zz0099";
  fs::create_directory(temp / old_update);
  write_file(temp / old_update / "Zunri-1.1.0-installer.exe", std::string(4096, 'M'));
  // One staging folder holds a nested tree, so removal must take everything beneath it, not just
  // empty folders.
  fs::create_directories(temp / old_zip_update / "payload" / "bin");
  write_file(temp / old_zip_update / "payload" / "bin" / "zunri", "program");
  // Each kept entry fails one rule: another product's name, a suffix that is not six
  // alphanumerics, a regular file instead of a folder, or no matching pattern at all.
  const std::set<std::string> kept = {"Other-1.1.0-updater-aB3dE9", "Zunri-1.1.0-updater-short",
                                      "Zunri-1.1.0-updater-fILe00", "unrelated"};
  fs::create_directory(temp / "Other-1.1.0-updater-aB3dE9");
  fs::create_directory(temp / "Zunri-1.1.0-updater-short");
  write_file(temp / "Zunri-1.1.0-updater-fILe00", "a file of that name");
  fs::create_directory(temp / "unrelated");
  write_file(temp / "unrelated" / "keep", "kept");
  std::set<std::string> all_kept = kept;
#ifndef _WIN32
  // A link of the staging name to a folder elsewhere: neither it nor what it points to goes.
  write_file(elsewhere / "precious", "kept");
  fs::create_directory_symlink(elsewhere.path(), temp / "Zunri-1.1.0-updater-LiNk00");
  all_kept.insert("Zunri-1.1.0-updater-LiNk00");
#endif

  // Just made: too new to judge, nothing goes.
  const auto now = std::chrono::system_clock::now();
  // At the real current time every folder is too new, so nothing is removed. Both staging folders
  // still sit beside the kept entries, hence the plus two.
  EXPECT_TRUE(remove_leftover_staging_folders(temp.path().string(), "Zunri", now).empty());
  EXPECT_EQ(names_in(temp.path()).size(), all_kept.size() + 2);

  // The next start, later.
  const auto removed = remove_leftover_staging_folders(temp.path().string(), "Zunri", now + 11min);
  EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()),
            (std::set<std::string>{old_update, old_zip_update}));
  EXPECT_EQ(names_in(temp.path()), all_kept);
  EXPECT_EQ(testing::read_file(temp / "unrelated" / "keep"), "kept");
#ifndef _WIN32
  // The link was removed without being followed: the file in its target outside temp is still
  // there.
  EXPECT_EQ(testing::read_file(elsewhere / "precious"), "kept");
#endif
}

#ifdef _WIN32
// A folder whose installer still runs (its program held open, as Windows holds a running
// image) stays whatever its age, whole; once it is closed the folder goes.
TEST(StagingCleanup, FolderWithAFileInUseStaysWhole) {
  ScratchDir temp;
  const std::string name = "Zunri-1.1.0-updater-RuNn1N";
  fs::create_directory(temp / name);
  write_file(temp / name / "Zunri-1.1.0-installer.exe", "MZ");
  write_file(temp / name / "beside", "data");
  // The file is opened sharing read access only, with no delete sharing, so the installer cannot
  // be deleted while this handle is open.
  HANDLE held = ::CreateFileW((temp / name / "Zunri-1.1.0-installer.exe").wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto later = std::chrono::system_clock::now() + 1h;
  // An hour on, the folder is old enough, yet nothing is reported. Even the unlocked file beside
  // the held one remains, so a folder is never left half emptied.
  EXPECT_TRUE(remove_leftover_staging_folders(temp.path().string(), "Zunri", later).empty());
  EXPECT_TRUE(fs::exists(temp / name / "beside"));
  EXPECT_TRUE(fs::exists(temp / name / "Zunri-1.1.0-installer.exe"));
  ::CloseHandle(held);
  // Once the handle is closed, the same call removes the whole folder and reports its name.
  EXPECT_EQ(remove_leftover_staging_folders(temp.path().string(), "Zunri", later),
            std::vector<std::string>{name});
  EXPECT_FALSE(fs::exists(temp / name));
}
#endif

}  // namespace
}  // namespace zunri::update
