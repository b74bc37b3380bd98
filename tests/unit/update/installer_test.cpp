/*
 * Checks the update install path from downloaded bytes to a started installer, using a fake
 * platform that records launches and log lines and can be made to fail a launch.
 * detect_package_format picks zip, setup executable or Windows Installer from the first bytes.
 * stage_and_launch then makes one new staging folder in the platform's temporary folder and either
 * writes the package there or extracts a zip and picks its top-level installer. It runs the
 * before-exit action and launches the command installer_command builds. install_package does the
 * same and ends the process with code 0 on success.
 */
#include "update/installer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fake/fake_platform.h"
#include "unit/printers.h"
#include "update/staging.h"
#include "update_test_support.h"

namespace zunri::update {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Starts with "MZ", which detection reads as a setup executable.
const std::string kExe = "MZ\x90\x00 setup program";
// Detection needs all eight leading bytes: the row with only the first four is refused.
const std::string kMsi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + " installer database";

// Zip rows: three four-byte starts count, and so does "PK00" followed by the first of them, but
// not "PK00" followed by another. Too short or empty input gives no format.
TEST(PackageFormat, RecognisedByFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<PackageFormat> format;
  };
  const Case cases[] = {
      {std::string("PK\x03\x04rest", 8), PackageFormat::zip},
      {std::string("PK\x05\x06", 4), PackageFormat::zip},
      {std::string("PK\x07\x08", 4), PackageFormat::zip},
      {std::string("PK00PK\x03\x04", 8), PackageFormat::zip},
      {std::string("PK00PK\x05\x06", 8), std::nullopt},
      {std::string("PK\x01\x02", 4), std::nullopt},
      {"MZ", PackageFormat::setup_executable},
      {kMsi, PackageFormat::windows_installer},
      {std::string("\xD0\xCF\x11\xE0", 4), std::nullopt},
      {"<html>", std::nullopt},
      {"M", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(detect_package_format(c.bytes), c.format);
  }
}

class Install : public ::testing::Test {
 protected:
  // temp_ is the fake's temporary folder, so every staging folder lands there, and work_ holds
  // zips the tests build. before_exit writes to the same log as launches, so their order can be
  // checked. The first process argument is the program's own path.
  Install() {
    platform_.temp = temp_.path().string();
    update_.version = "0.2.0";
    update_.current_version = "0.1.1";
    settings_.product_name = "Zunri";
    settings_.install_mode = InstallMode::passive;
    settings_.process_args = {"/opt/zunri/zunri"};
    settings_.before_exit = [this] { platform_.log.push_back("before_exit"); };
  }

  // The one staging folder made in the temporary folder.
  fs::path staging() const {
    // Exactly one entry is expected. An empty path is returned when there is none, so later file
    // checks fail rather than crash.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temp_.path())) found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
  }

  ScratchDir temp_;
  ScratchDir work_;
  zunri::testing::FakePlatform platform_;
  InstallSettings settings_;
  AvailableUpdate update_;
};

TEST_F(Install, SetupExecutableIsStagedAndStartedWithPassiveParameters) {
  ASSERT_TRUE(stage_and_launch(platform_, settings_, update_, kExe).ok());
  fs::path folder = staging();
  // The name is product name, update version, "updater" and a random suffix. The staged file is
  // named the same way with "installer" and the format's extension.
  std::string name = folder.filename().string();
  // "Zunri-0.2.0-updater-" and six letters or digits.
  const std::string prefix = "Zunri-0.2.0-updater-";
  ASSERT_EQ(name.size(), prefix.size() + 6);
  EXPECT_EQ(name.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                          [](unsigned char c) { return std::isalnum(c) != 0; }))
      << name;
#ifndef _WIN32
  // (Windows: the folder takes the access list of the per-user temporary folder.)
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  EXPECT_THAT(tree(folder), ElementsAre("Zunri-0.2.0-installer.exe"));
  EXPECT_EQ(read_file(folder / "Zunri-0.2.0-installer.exe"), kExe);
  ASSERT_EQ(platform_.launched.size(), 1u);
  EXPECT_EQ(platform_.launched[0].first, (folder / "Zunri-0.2.0-installer.exe").string());
  // Passive mode, with only the program path in process_args, leaves nothing after /ARGS.
  EXPECT_EQ(platform_.launched[0].second, "/P /UPDATE /R /ARGS");
  // The before-exit action runs before the installer starts.
  EXPECT_THAT(platform_.log, ElementsAre("before_exit", ::testing::StartsWith("launch ")));
}

TEST_F(Install, ProgramArgumentsReachTheInstaller) {
  settings_.process_args = {"/opt/zunri/zunri", "--flag", "C:\\My Files\\"};
  settings_.installer_args = {"/NCRC"};
  ASSERT_TRUE(stage_and_launch(platform_, settings_, update_, kExe).ok());
  // The program path, the first process argument, is left out, and the rest are rule A escaped
  // before the installer arguments.
  EXPECT_EQ(platform_.launched.at(0).second, R"(/P /UPDATE /R /ARGS --flag "C:\My Files\\" /NCRC)");
}

TEST_F(Install, WindowsInstallerGoesThroughMsiexec) {
  // Without SYSTEMROOT, the command is plain msiexec.exe, as installer_command gives for no system
  // folder.
  unset_environment("SYSTEMROOT");
  ASSERT_TRUE(stage_and_launch(platform_, settings_, update_, kMsi).ok());
  fs::path staged = staging() / "Zunri-0.2.0-installer.msi";
  EXPECT_EQ(read_file(staged), kMsi);
  ASSERT_EQ(platform_.launched.size(), 1u);
  EXPECT_EQ(platform_.launched[0].first, "msiexec.exe");
  EXPECT_EQ(platform_.launched[0].second,
            "/i \"" + staged.string() + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

TEST_F(Install, UnknownFormatIsRefusedBeforeAnythingIsWritten) {
  for (const std::string& bytes : {std::string("<html>oops</html>"), std::string("PK\x01\x02", 4)}) {
    auto status = stage_and_launch(platform_, settings_, update_, bytes);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "invalid updater binary format");
  }
  // Both inputs fail detection, so nothing is staged, before_exit never runs and nothing is
  // launched.
  EXPECT_TRUE(fs::is_empty(temp_.path()));
  EXPECT_TRUE(platform_.log.empty());
}

TEST_F(Install, FailedLaunchDeletesTheStagedFileAndKeepsTheFolder) {
  platform_.failing.push_back("launch");
  auto status = stage_and_launch(platform_, settings_, update_, kExe);
  ASSERT_FALSE(status.ok());
  fs::path folder = staging();
  EXPECT_TRUE(fs::is_directory(folder));
  // After a failed launch, the single staged file is removed but its folder stays, now empty.
  EXPECT_TRUE(fs::is_empty(folder));
  // The before-exit action has run all the same.
  EXPECT_EQ(platform_.log.front(), "before_exit");
}

TEST_F(Install, FailedLaunchKeepsExtractedArchive) {
  platform_.failing.push_back("launch");
  auto zip = make_zip(work_.path(), {{"setup.exe", kExe}, {"readme.txt", "hi"}});
  ASSERT_FALSE(stage_and_launch(platform_, settings_, update_, zip).ok());
  // Unlike a single staged file, extracted archive contents stay after a failed launch.
  EXPECT_THAT(tree(staging()), ElementsAre("readme.txt", "setup.exe"));
}

TEST_F(Install, StagingNeverReusesAnExistingPath) {
  // The fake's random source is fixed, so the name is known: put a link there first.
  ASSERT_TRUE(stage_and_launch(platform_, settings_, update_, kExe).ok());
  fs::path first = staging();
  fs::remove_all(first);
  ScratchDir elsewhere;
#ifdef _WIN32
  // Making links needs a privilege on Windows: a folder of that name stands in for one.
  fs::create_directory(first);
  const std::string already_exists = "(error 183)";
#else
  fs::create_directory_symlink(elsewhere.path(), first);
  const std::string already_exists = "File exists";
#endif
  // The second call picks the same name, finds the link or folder there and must fail. It writes
  // neither through the link nor into the folder.
  auto status = stage_and_launch(platform_, settings_, update_, kExe);
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(), HasSubstr(already_exists));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(fs::is_empty(first));
}

// A case with an empty expected_program expects refusal with expected_error as part of the
// message.
class InstallZip : public Install, public ::testing::WithParamInterface<ZipCase> {};

TEST_P(InstallZip, PicksTheTopLevelInstallerOrRefuses) {
  unset_environment("SYSTEMROOT");
  const ZipCase& c = GetParam();
  auto zip = make_zip(work_.path(), c.entries);
  auto status = stage_and_launch(platform_, settings_, update_, zip);
  if (c.expected_program.empty()) {
    ASSERT_FALSE(status.ok());
    EXPECT_THAT(status.error(), HasSubstr(c.expected_error));
    EXPECT_TRUE(platform_.launched.empty());
    return;
  }
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(platform_.launched.size(), 1u);
  std::string staged = (staging() / c.expected_program).string();
  // An .msi is started through msiexec with its quoted staged path, while any other installer is
  // started directly with no wrapper.
  if (c.expected_program.ends_with(".msi")) {
    EXPECT_EQ(platform_.launched[0].first, "msiexec.exe");
    EXPECT_THAT(platform_.launched[0].second, ::testing::StartsWith("/i \"" + staged + "\" /passive"));
  } else {
    EXPECT_EQ(platform_.launched[0].first, staged);
  }
}

const std::string kNotFound = "binary for the current target not found in the archive";

// Only a top-level entry whose name ends in lowercase ".exe" or ".msi", with something before it,
// counts. Setup.EXE, bin/setup.exe and ".exe" are all not found. Entries leaving the folder,
// absolute or drive-qualified names and link entries are refused with their own message. The third
// and fourth ZipEntry values mark a folder and a link.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallZip,
    ::testing::Values(
        ZipCase{"ExeOnly", {{"Zunri_0.2.0_x64-setup.exe", kExe}}, "Zunri_0.2.0_x64-setup.exe", ""},
        ZipCase{"MsiOnly", {{"Zunri_0.2.0_x64.msi", kMsi}}, "Zunri_0.2.0_x64.msi", ""},
        ZipCase{"UpperCaseExtensionOnly", {{"Setup.EXE", kExe}}, "", kNotFound},
        ZipCase{"NestedExeOnly", {{"bin/", "", true}, {"bin/setup.exe", kExe}}, "", kNotFound},
        ZipCase{"NoInstaller", {{"readme.txt", "x"}}, "", kNotFound},
        ZipCase{"DotExeIsNoExtension", {{".exe", kExe}}, "", kNotFound},
        ZipCase{"ParentEntry", {{"../evil.exe", kExe}}, "", "outside"},
        ZipCase{"ParentInside", {{"a/../../evil.exe", kExe}}, "", "outside"},
        ZipCase{"BackslashParent", {{"..\\evil.exe", kExe}}, "", "outside"},
        ZipCase{"AbsoluteEntry", {{"/tmp/evil.exe", kExe}}, "", "absolute"},
        ZipCase{"DriveEntry", {{"C:evil.exe", kExe}}, "", "drive"},
        ZipCase{"LinkEntry", {{"setup.exe", "/etc/passwd", false, true}}, "", "link"},
        ZipCase{"NestedRunOnly", {{"bin/", "", true}, {"bin/zunri-setup.run", kExe}}, "", kNotFound}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// The Linux install program is an installer on Linux only.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(ThisPlatform, InstallZip,
                         ::testing::Values(ZipCase{
                             "LinuxInstallProgramIsNone", {{"zunri-setup.run", kExe}}, "", kNotFound}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });
#else
// Here a top-level zunri-setup.run is the installer and is started directly; the payload folder
// beside it does not matter. The uppercase .RUN ending does not count.
INSTANTIATE_TEST_SUITE_P(
    ThisPlatform, InstallZip,
    ::testing::Values(ZipCase{"LinuxInstallProgram",
                              {{"zunri-setup.run", kExe}, {"payload/", "", true}},
                              "zunri-setup.run",
                              ""},
                      ZipCase{"UpperCaseRunOnly", {{"zunri-setup.RUN", kExe}}, "", kNotFound}),
    [](const auto& test_info) { return std::string(test_info.param.name); });
#endif

TEST_F(Install, ZipWithExeAndMsiTakesTheFirstInTheFolderListing) {
  unset_environment("SYSTEMROOT");
  auto zip = make_zip(work_.path(), {{"a.msi", kMsi}, {"b.exe", kExe}, {"c.txt", "x"}});
  ASSERT_TRUE(stage_and_launch(platform_, settings_, update_, zip).ok());
  fs::path folder = staging();
  // Whatever order the file system lists them in, the first installer listed is taken.
  std::string first;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".exe") || name.ends_with(".msi")) {
      first = name;
      break;
    }
  }
  ASSERT_EQ(platform_.launched.size(), 1u);
  if (first == "a.msi") {
    EXPECT_EQ(platform_.launched[0].first, "msiexec.exe");
    EXPECT_THAT(platform_.launched[0].second, HasSubstr((folder / "a.msi").string()));
  } else {
    EXPECT_EQ(platform_.launched[0].first, (folder / "b.exe").string());
    EXPECT_EQ(platform_.launched[0].second, "/P /UPDATE /R /ARGS");
  }
}

TEST_F(Install, ZipSlipWritesNothingAnywhere) {
  auto zip = make_zip(work_.path(), {{"ok.exe", kExe}, {"../escaped.txt", "x"}});
  ASSERT_FALSE(stage_and_launch(platform_, settings_, update_, zip).ok());
  // The good entry comes first, yet the staging folder stays empty, so every entry is checked
  // before any is written.
  EXPECT_TRUE(fs::is_empty(staging()));
  EXPECT_FALSE(fs::exists(temp_.path() / "escaped.txt"));
}

TEST_F(Install, ZipKeepsFoldersAndExecutableBits) {
  ZipEntry tool{"tools/helper.sh", "#!/bin/sh\n", false, false, true};
  auto zip = make_zip(work_.path(), {{"tools/", "", true}, tool, {"setup.exe", kExe}});
  ASSERT_TRUE(stage_and_launch(platform_, settings_, update_, zip).ok());
  fs::path folder = staging();
  // The folder entry is recreated and the fifth ZipEntry value marks helper.sh as executable.
  EXPECT_THAT(tree(folder), ElementsAre("setup.exe", "tools", "tools/helper.sh"));
#ifndef _WIN32
  // (Windows keeps no executable mark on files.)
  EXPECT_NE(fs::status(folder / "tools/helper.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
}

#ifdef _WIN32
// Names that are ordinary on Linux but that Windows would read as a stream, a device or a
// shortened name (".. " is the parent folder to it) are refused before anything is written.
TEST_F(Install, ZipNamesWindowsWouldChangeAreRefused) {
  for (const char* name :
       {"a/.. /evil.exe", "setup.exe:stream", "dir/CON", "nul.txt", "trailing.", "a/b?.exe"}) {
    SCOPED_TRACE(name);
    auto zip = make_zip(work_.path(), {{"setup.exe", kExe}, {name, "x"}});
    auto status = stage_and_launch(platform_, settings_, update_, zip);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(platform_.launched.empty());
    // Every staging folder in the temporary folder must stay empty, whichever attempt made it.
    for (const auto& entry : fs::directory_iterator(temp_.path())) EXPECT_TRUE(fs::is_empty(entry.path()));
  }
}
#endif

TEST_F(Install, DamagedArchiveGivesTheReadersError) {
  auto zip = make_zip(work_.path(), {{"setup.exe", kExe + std::string(4000, 'x')}});
  // Cutting the archive in half must fail in the reader without launching anything.
  std::string damaged = zip.substr(0, zip.size() / 2);
  auto status = stage_and_launch(platform_, settings_, update_, damaged);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(platform_.launched.empty());
  std::string corrupted = zip;
  // Offset 44 is 30 plus the 9 characters of "setup.exe" plus 5.
  corrupted[30 + 9 + 5] ^= 0x55;  // inside the compressed data of the one entry
  EXPECT_FALSE(stage_and_launch(platform_, settings_, update_, corrupted).ok());
}

TEST_F(Install, SuccessEndsTheProcessWithCodeZero) {
  // EXPECT_EXIT runs the block in a child process. A return from install_package would reach
  // _Exit(3) and fail the exit-code check.
  EXPECT_EXIT(
      {
        (void)install_package(platform_, settings_, update_, kExe);
        std::_Exit(3);  // not reached when the process ends as it should
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Install, FailureReturnsAndTheProcessLives) {
  platform_.failing.push_back("launch");
  // When the launch fails, install_package returns the error instead of ending the process.
  auto status = install_package(platform_, settings_, update_, kExe);
  EXPECT_FALSE(status.ok());
}

}  // namespace
}  // namespace zunri::update
