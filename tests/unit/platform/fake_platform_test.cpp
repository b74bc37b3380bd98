// The fake platform keeps the promises of the interface it stands in for, so that tests written
// against it hold for the real backends.

#include "fake/fake_platform.h"

#include <gtest/gtest.h>

namespace zunri::testing {
namespace {

TEST(FakePlatform, DocumentStartScriptsRunInTheOrderAddedWhateverTheirKind) {
  FakePlatform platform;
  platform.add_document_start_script("plain-1");
  platform.add_document_start_script_for_window([](const std::string& label) { return "window-" + label; });
  platform.add_document_start_script("plain-2");
  platform.add_document_start_script_for_window([](const std::string& label) { return "last-" + label; });
  EXPECT_EQ(platform.document_scripts_for("buddy"),
            (std::vector<std::string>{"plain-1", "window-buddy", "plain-2", "last-buddy"}));
  EXPECT_EQ(platform.document_scripts_for("main"),
            (std::vector<std::string>{"plain-1", "window-main", "plain-2", "last-main"}));
}

}  // namespace
}  // namespace zunri::testing
