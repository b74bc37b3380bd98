// Whether this copy was installed by the system's package manager: a marker file beside the
// program turns self-updates off.

#include "update/system_package.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/update/update_test_support.h"

namespace zunri::update {
namespace {

using ::testing::HasSubstr;
using namespace zunri::update::testing;
namespace fs = std::filesystem;

// The marker is looked for in the folder of the given executable path. The full path of the marker
// is returned, and the message quotes it.
TEST(SystemPackage, MarkerBesideTheProgramIsFound) {
  ScratchDir dir;
  write_file(dir / "zunri", "program");
  write_file(dir / "system-package", "");
  auto marker = system_package_marker((dir / "zunri").string());
  ASSERT_TRUE(marker.has_value());
  EXPECT_EQ(*marker, (dir / "system-package").string());
  EXPECT_THAT(self_updates_off_message(*marker),
              HasSubstr("installed by the system's package manager (" + *marker + "): self-updates are off"));
}

// A marker one folder up does not count. An empty path and a bare program name without a folder
// also give no marker.
TEST(SystemPackage, NoMarkerMeansSelfUpdates) {
  ScratchDir dir;
  fs::create_directories(dir / "bin");
  write_file(dir / "bin" / "zunri", "program");
  write_file(dir / "system-package", "");  // not beside the program: one folder up
  struct Case {
    const char* what;
    std::string executable;
  };
  const Case cases[] = {
      {"no marker in the program's folder", (dir / "bin" / "zunri").string()},
      {"unknown program path", ""},
      {"a bare program name", "zunri"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(system_package_marker(c.executable).has_value());
  }
}

// Only a file counts as a marker: a directory with the marker's name is ignored.
TEST(SystemPackage, AFolderNamedLikeTheMarkerIsNoMarker) {
  ScratchDir dir;
  write_file(dir / "zunri", "program");
  fs::create_directory(dir / "system-package");
  EXPECT_FALSE(system_package_marker((dir / "zunri").string()).has_value());
}

}  // namespace
}  // namespace zunri::update
