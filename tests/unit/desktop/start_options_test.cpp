/*
 * Checks that read_start_options sets `background` only when an argument after the program path
 * equals the switch text exactly, and that later_launch_shows_main_window gives the opposite
 * answer for the same arguments.
 */
#include "desktop/start_options.h"

#include <gtest/gtest.h>

namespace zunri::desktop {
namespace {

struct Case {
  const char* what;
  std::vector<std::string> arguments;
  bool background;
};

TEST(StartOptions, TheBackgroundSwitchIsReadFromTheArgumentsOnly) {
  // Element zero is the program path and is never read as the switch. Another case, an attached
  // value, a single dash, a slash, blanks around it and the switch inside a longer argument all
  // fail the exact match.
  const Case cases[] = {
      {"no arguments at all", {}, false},
      {"the program alone", {"/usr/bin/zunri"}, false},
      {"the switch", {"zunri", "--background"}, true},
      {"the switch among others", {"zunri", "x", "--background", "y"}, true},
      {"the switch after other switches", {"C:\\Zunri\\zunri.exe", "--flag", "--background"}, true},
      {"a program path that is the switch's text", {"--background"}, false},
      {"another case", {"zunri", "--Background"}, false},
      {"a value attached", {"zunri", "--background=1"}, false},
      {"a single dash", {"zunri", "-background"}, false},
      {"Windows-style", {"zunri", "/background"}, false},
      {"blanks around it", {"zunri", " --background"}, false},
      {"inside another argument", {"zunri", "--background --x"}, false},
      {"other arguments only", {"zunri", "a", "b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is named in the trace, so a failure shows which argument list broke the rule.
    EXPECT_EQ(read_start_options(c.arguments).background, c.background);
    // A later launch with the switch leaves the running instance's window as it is.
    EXPECT_EQ(later_launch_shows_main_window(c.arguments), !c.background);
  }
}

}  // namespace
}  // namespace zunri::desktop
