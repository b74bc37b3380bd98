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

// Every backend takes one host message channel and Windows no second one: the fake refuses a
// second as Windows does, so a caller that needs two fails in the unit tests already.
TEST(FakePlatform, TakesOneHostMessageChannelAndRefusesASecond) {
  FakePlatform platform;
  std::vector<std::string> seen;
  ASSERT_TRUE(platform.register_host_message_handler("first", [&](const platform::HostMessage& m) {
    seen.push_back(m.text);
  }).ok());
  for (const char* channel : {"first", "second"}) {
    SCOPED_TRACE(channel);
    auto second = platform.register_host_message_handler(channel, [&](const platform::HostMessage&) {
      seen.push_back("replaced");
    });
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "message channel already registered: first");
  }
  platform.message_handlers.at("first")({"main", "main", "https://x/", "hello"});
  EXPECT_EQ(seen, std::vector<std::string>{"hello"});
  EXPECT_EQ(platform.message_handlers.size(), 1U);
}

}  // namespace
}  // namespace zunri::testing
