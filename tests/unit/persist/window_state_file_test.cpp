/*
 * Tests the window-state file format. serialize_window_states writes a StateCache as JSON keyed by
 * label, and parse_window_states accepts text only when every record in it is complete and well
 * typed. save_window_state_file and load_window_state_file apply the same format to a path on
 * disk. kExampleFile pins the written bytes exactly, and each load case changes one member of a
 * full record. File tests run in a fresh TempFolder, so a directory listing shows only what the
 * code under test left behind.
 */
#include "persist/window_state_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "unit/printers.h"

namespace zunri::persist {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The exact serialized form of example_record under "main": two-space indents, members in a fixed
// order and no trailing newline. Any change to member order, spacing or number format in the
// writer breaks the byte-for-byte test and the save test.
const char* const kExampleFile =
    "{\n"
    "  \"main\": {\n"
    "    \"width\": 1280,\n"
    "    \"height\": 800,\n"
    "    \"x\": 320,\n"
    "    \"y\": 140,\n"
    "    \"prev_x\": 320,\n"
    "    \"prev_y\": 140,\n"
    "    \"maximized\": false,\n"
    "    \"visible\": true,\n"
    "    \"decorated\": true,\n"
    "    \"fullscreen\": false\n"
    "  }\n"
    "}";

// Only size and positions are set. The four flags keep WindowState's defaults, which the
// byte-for-byte test expects to be written as maximized false, visible true, decorated true and
// fullscreen false.
WindowState example_record() {
  WindowState s;
  s.width = 1280;
  s.height = 800;
  s.x = 320;
  s.y = 140;
  s.prev_x = 320;
  s.prev_y = 140;
  return s;
}

// A record for `label` whose members are `members` (already JSON text, comma-separated).
std::string file_with(const std::string& members) { return "{\"main\": {" + members + "}}"; }

// The same record as example_record, written on one line, so file_with(kAllFields) parses back to
// example_record, as ExtraMemberIsSkipped checks.
const std::string kAllFields =
    "\"width\": 1280, \"height\": 800, \"x\": 320, \"y\": 140, \"prev_x\": 320, \"prev_y\": 140, "
    "\"maximized\": false, \"visible\": true, \"decorated\": true, \"fullscreen\": false";

// Replaces only the first match, and `from` must occur in the text, since an npos position makes
// std::string::replace throw. Keys are matched with their quotes, so "\"x\": 320" cannot hit
// "\"prev_x\": 320".
std::string replace_member(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  text.replace(at, from.size(), to);
  return text;
}

TEST(WindowStateFile, WritesTheExampleShapeByteForByte) {
  StateCache cache;
  cache["main"] = example_record();
  EXPECT_EQ(serialize_window_states(cache), kExampleFile);
}

// A round trip with two labels and coordinates below zero must give back an equal cache, so no
// label or sign is lost.
TEST(WindowStateFile, WritesEveryLabelAndNegativePositions) {
  StateCache cache;
  WindowState buddy;
  buddy.width = 360;
  buddy.height = 420;
  buddy.x = -1200;
  buddy.y = -5;
  // This is INT32_MIN, written as a subtraction because the literal 2147483648 does not fit int
  // before it is negated.
  buddy.prev_x = -2147483647 - 1;
  buddy.maximized = true;
  buddy.fullscreen = true;
  cache["buddy"] = buddy;
  cache["main"] = example_record();
  auto parsed = parse_window_states(serialize_window_states(cache));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(*parsed, cache);
  EXPECT_EQ(serialize_window_states(cache).back(), '}');  // no trailing newline
}

TEST(WindowStateFile, EmptyCacheIsAnEmptyObject) { EXPECT_EQ(serialize_window_states({}), "{}"); }

struct LoadCase {
  const char* name;
  std::string text;
  bool loads;
};

// Width and height load across the full unsigned 32-bit range, so 4294967295 loads and 4294967296
// rejects. x and y load only within signed 32 bits. Fractions, exponents, numbers past 64 bits and
// wrong JSON types all reject. Unknown members are ignored, and one bad record rejects the whole
// file rather than being dropped.
TEST(WindowStateFile, LoadsOnlyCompleteWellTypedRecords) {
  const LoadCase cases[] = {
      {"the example", kExampleFile, true},
      {"an extra member loads", file_with(kAllFields + ", \"monitor\": \"HDMI-1\", \"extra\": [1, 2]"), true},
      {"an empty object loads", "{}", true},
      {"missing fullscreen rejects the file", file_with(replace_member(kAllFields, ", \"fullscreen\": false", "")),
       false},
      {"missing prev_y rejects the file", file_with(replace_member(kAllFields, "\"prev_y\": 140, ", "")), false},
      {"width as text", file_with(replace_member(kAllFields, "\"width\": 1280", "\"width\": \"1280\"")), false},
      {"x as boolean", file_with(replace_member(kAllFields, "\"x\": 320", "\"x\": true")), false},
      {"maximized as number", file_with(replace_member(kAllFields, "\"maximized\": false", "\"maximized\": 0")),
       false},
      {"visible as null", file_with(replace_member(kAllFields, "\"visible\": true", "\"visible\": null")), false},
      {"width as fraction", file_with(replace_member(kAllFields, "\"width\": 1280", "\"width\": 1280.5")), false},
      {"negative width", file_with(replace_member(kAllFields, "\"width\": 1280", "\"width\": -1")), false},
      {"height above 32 bits", file_with(replace_member(kAllFields, "\"height\": 800", "\"height\": 4294967296")),
       false},
      {"largest height loads", file_with(replace_member(kAllFields, "\"height\": 800", "\"height\": 4294967295")),
       true},
      {"x above signed 32 bits", file_with(replace_member(kAllFields, "\"x\": 320", "\"x\": 2147483648")), false},
      {"y below signed 32 bits", file_with(replace_member(kAllFields, "\"y\": 140", "\"y\": -2147483649")), false},
      {"huge number", file_with(replace_member(kAllFields, "\"x\": 320", "\"x\": 1e300")), false},
      {"number beyond 64 bits", file_with(replace_member(kAllFields, "\"width\": 1280", "\"width\": 99999999999999999999")),
       false},
      {"record not an object", "{\"main\": [1280, 800]}", false},
      {"top level an array", "[]", false},
      {"empty file", "", false},
      {"not JSON", "window state", false},
      {"truncated JSON", std::string(kExampleFile).substr(0, 80), false},
      {"one bad record of two", "{\"buddy\": {" + kAllFields + "}, \"main\": {\"width\": 1}}", false},
  };
  // SCOPED_TRACE names the case, and the streamed text shows the exact input of a failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_window_states(c.text);
    EXPECT_EQ(parsed.ok(), c.loads) << c.text;
  }
}

// Loading is not enough here: the unknown member must also leave the parsed record equal to
// example_record.
TEST(WindowStateFile, ExtraMemberIsSkipped) {
  auto parsed = parse_window_states(file_with(kAllFields + ", \"extra\": {\"a\": 1}"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->at("main"), example_record());
}

// Three folders under the temp folder do not exist, so the save must create them before writing.
// Reading the bytes back ties the file contents to serialize_window_states exactly.
TEST(WindowStateFile, SaveCreatesMissingFoldersAndLoadReadsItBack) {
  TempFolder folder;
  const std::string path = folder.path() + "/a/b/app.zunri.desktop/.window-state.json";
  StateCache cache;
  cache["main"] = example_record();
  ASSERT_TRUE(save_window_state_file(path, cache).ok());
  EXPECT_EQ(read_file(path), kExampleFile);
  auto loaded = load_window_state_file(path);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, cache);
}

// A file that does not exist is an error, not an empty cache.
TEST(WindowStateFile, MissingFileIsAnError) {
  TempFolder folder;
  EXPECT_FALSE(load_window_state_file(folder.path() + "/.window-state.json").ok());
}

// The old content is 10000 bytes, longer than the new file, so a write that did not truncate would
// leave trailing x's. Counting entries afterwards checks that the save leaves only the target file
// in the folder.
TEST(WindowStateFile, SaveReplacesTheOldContentAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.path() + "/.window-state.json";
  write_file(path, std::string(10000, 'x'));
  StateCache cache;
  cache["main"] = example_record();
  ASSERT_TRUE(save_window_state_file(path, cache).ok());
  EXPECT_EQ(read_file(path), kExampleFile);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace zunri::persist
