#include "support/glob.h"

#include <gtest/gtest.h>

namespace zunri::support {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(Glob, MatchesLabelsAsFlatNames) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},  // case-sensitive
      {"main", "main2", false},
      {"main", "", false},
      {"buddy", "buddy", true},
      {"*", "", true},
      {"*", "anything/with/slashes", true},  // '/' is an ordinary character in labels
      {"settings-*", "settings-", true},
      {"settings-*", "settings-general", true},
      {"settings-*", "setting", false},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"a?c", "a/c", true},
      {"*", ".hidden", true},  // no special leading dot
      {"[mb]*", "main", true},
      {"[mb]*", "buddy", true},
      {"[!mb]*", "main", false},
      {"[!mb]*", "other", true},
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"[*]", "*", true},  // metacharacters are quoted with brackets
      {"[*]", "x", false},
      {"a\\b", "a\\b", true},  // backslash is an ordinary character
      {"a\\*", "a\\anything", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.label);
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.ok()) << glob.error();
    EXPECT_EQ(glob->matches(c.label), c.matches);
    EXPECT_EQ(glob_match(c.pattern, c.label), c.matches);
  }
}

TEST(Glob, RefusesInvalidPatterns) {
  for (std::string_view pattern : {std::string_view(""), std::string_view("[abc"), std::string_view("x[!"),
                                   std::string_view("a\0b", 3)}) {
    SCOPED_TRACE(std::string(pattern));
    EXPECT_FALSE(Glob::compile(pattern).ok());
    EXPECT_FALSE(glob_match(pattern, pattern));
  }
}

TEST(Glob, LabelWithNulNeverMatches) {
  auto glob = Glob::compile("main*");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(std::string_view("main\0x", 6)));
  auto literal = Glob::compile("main");
  ASSERT_TRUE(literal.ok());
  EXPECT_FALSE(literal->matches(std::string_view("main\0", 5)));
}

}  // namespace
}  // namespace zunri::support
