/*
 * Exercises the command handler that make_command_handler builds around a shared Hitbox, driving
 * it through a FakePlatform whose log, window table and failure list record each effect. Each test
 * passes a command name, a context naming the calling window and an InvokeBody. An empty optional
 * means the name was not handled; otherwise the CommandResult holds a value or an error string. A
 * bad value for a key is reported as "invalid args `key` for command `name`: " followed by the
 * decoder's message, while an absent key and a bytes payload get messages of their own.
 */
#include "desktop/commands.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "unit/printers.h"

namespace zunri::desktop {
namespace {

using nlohmann::json;

// Shared setup: a visible main window, a hidden buddy window, and a handler whose open-main
// callback only counts its calls in main_shown.
struct Fixture {
  testing::FakePlatform platform;
  std::shared_ptr<Hitbox> hitbox = std::make_shared<Hitbox>();
  int main_shown = 0;
  // Declared after hitbox and main_shown so both are built before the handler. The lambda captures
  // this, so it counts into the Fixture it was built in.
  app::CommandHandler handler =
      make_command_handler(hitbox, [this](platform::Platform&) { ++main_shown; });

  Fixture() {
    platform.windows["main"].visible = true;
    platform.windows["buddy"].visible = false;
  }

  // Wraps args and repeated into an InvokeBody and passes the window name as both window fields of
  // the context. repeated holds JSON pointers of keys to treat as duplicated, because a parsed
  // json object keeps only one value per key.
  std::optional<app::CommandResult> call(std::string_view name, json args, std::string window = "buddy",
                                         std::vector<std::string> repeated = {}) {
    app::InvokeBody body;
    body.json = std::move(args);
    body.repeated_keys = std::move(repeated);
    return handler(name, app::CommandContext{platform, window, window}, body);
  }
};

TEST(Commands, UnknownNamesAreNotHandled) {
  Fixture f;
  // Names must match exactly: an extra suffix, another case, the empty string, a plugin-style name
  // and a trailing space are all left unhandled, and nothing reaches the platform.
  for (const char* name : {"buddy_dragx", "Buddy_drag", "", "plugin:window|start_dragging", "open_main "}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(f.call(name, json::object()).has_value());
  }
  EXPECT_TRUE(f.platform.log.empty());
}

TEST(Commands, BuddyHitboxStoresTheDecodedListInOrder) {
  Fixture f;
  // Both rectangle forms may be mixed in one list; the result is null and the stored list keeps
  // the input order.
  auto result = f.call("buddy_hitbox", json::parse(R"({"rects":[{"x":10,"y":20,"w":100,"h":50},[0,0,5.5,5]]})"));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value(), json(nullptr));
  EXPECT_EQ(f.hitbox->snapshot(), (std::vector<Rect>{{10, 20, 100, 50}, {0, 0, 5.5, 5}}));
}

TEST(Commands, BuddyHitboxFailureKeepsThePreviousList) {
  struct Case {
    const char* args;
    std::vector<std::string> repeated;
    const char* error;
  };
  // The repeated pointer is rooted at the whole payload, so "/rects/1/x" marks x of the second
  // rectangle. A missing rects key gets its own message, without the decoder prefix.
  const Case cases[] = {
      {R"({"rects":[[1,2,3]]})", {},
       "invalid args `rects` for command `buddy_hitbox`: invalid length 3, expected an array of 4 numbers"},
      {R"({"rects":[[1,2,3,4,5]]})", {},
       "invalid args `rects` for command `buddy_hitbox`: invalid length 5, expected an array of 4 numbers"},
      {R"({"rects":[{"x":1,"y":2,"w":3}]})", {}, "invalid args `rects` for command `buddy_hitbox`: missing field `h`"},
      {R"({"rects":[[0,0,1,1],{"x":1,"y":2,"w":3,"h":4}]})", {"/rects/1/x"},
       "invalid args `rects` for command `buddy_hitbox`: duplicate field `x`"},
      {R"({"rects":[["1",2,3,4]]})", {},
       "invalid args `rects` for command `buddy_hitbox`: invalid type: string \"1\", expected a number"},
      {R"({"rects":{}})", {}, "invalid args `rects` for command `buddy_hitbox`: invalid type: map, expected a sequence"},
      {R"({})", {}, "command buddy_hitbox missing required key rects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Fixture f;
    // Seeds a known list so each failing case can show that the Hitbox is left as it was, not
    // cleared.
    f.hitbox->replace({{1, 1, 1, 1}});
    auto result = f.call("buddy_hitbox", json::parse(c.args), "buddy", c.repeated);
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(result->error(), c.error);
    EXPECT_EQ(f.hitbox->snapshot(), (std::vector<Rect>{{1, 1, 1, 1}}));
  }
}

// A bytes payload has no JSON keys, so even the required rects key cannot be read and the call
// fails with an argument error.
TEST(Commands, BuddyHitboxBytesPayloadIsAnArgumentError) {
  Fixture f;
  app::InvokeBody body;
  body.is_bytes = true;
  auto result = f.handler("buddy_hitbox", app::CommandContext{f.platform, "buddy", "buddy"}, body);
  ASSERT_TRUE(result && !result->ok());
  EXPECT_EQ(result->error(), "command buddy_hitbox expected a value for key rects but the IPC call used a bytes payload");
}

// An empty list is a valid value and replaces the stored one, unlike the failing cases above.
TEST(Commands, BuddyHitboxEmptyListClears) {
  Fixture f;
  f.hitbox->replace({{1, 1, 1, 1}});
  auto result = f.call("buddy_hitbox", json::parse(R"({"rects":[]})"));
  ASSERT_TRUE(result && result->ok());
  EXPECT_TRUE(f.hitbox->snapshot().empty());
}

TEST(Commands, BuddyShowShowsAndHides) {
  Fixture f;
  auto shown = f.call("buddy_show", {{"visible", true}}, "main");
  ASSERT_TRUE(shown && shown->ok());
  EXPECT_TRUE(f.platform.windows["buddy"].visible);
  auto hidden = f.call("buddy_show", {{"visible", false}}, "main");
  ASSERT_TRUE(hidden && hidden->ok());
  EXPECT_FALSE(f.platform.windows["buddy"].visible);
  EXPECT_EQ(f.platform.log, (std::vector<std::string>{"show buddy", "hide buddy"}));
}

// Both a missing key and the string "true" are refused before any platform call, so the log stays
// empty.
TEST(Commands, BuddyShowArgumentErrors) {
  Fixture f;
  auto missing = f.call("buddy_show", json::object());
  ASSERT_TRUE(missing && !missing->ok());
  EXPECT_EQ(missing->error(), "command buddy_show missing required key visible");
  auto text = f.call("buddy_show", {{"visible", "true"}});
  ASSERT_TRUE(text && !text->ok());
  EXPECT_EQ(text->error(), "invalid args `visible` for command `buddy_show`: invalid type: string \"true\", expected a boolean");
  EXPECT_TRUE(f.platform.log.empty());
}

TEST(Commands, BuddyShowWithoutBuddyWindowAnswersNull) {
  Fixture f;
  f.platform.windows.erase("buddy");
  auto result = f.call("buddy_show", {{"visible", true}}, "main");
  ASSERT_TRUE(result && result->ok());
  EXPECT_TRUE(f.platform.log.empty());
}

// A failing show request is not passed back to the caller; the command still answers null.
TEST(Commands, BuddyShowRequestFailureIsIgnored) {
  Fixture f;
  f.platform.failing = {"show"};
  auto result = f.call("buddy_show", {{"visible", true}});
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value(), json(nullptr));
}

// The drag starts only when the calling window is named exactly "buddy" and the button is held.
// Every other case still answers null, but without a platform call.
TEST(Commands, BuddyDragMovesOnlyTheBuddyWhileTheButtonIsDown) {
  struct Case {
    const char* window;
    bool button_down;
    bool drags;
  };
  const Case cases[] = {
      {"buddy", true, true},
      {"buddy", false, false},
      {"main", true, false},
      {"Buddy", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + (c.button_down ? " down" : " up"));
    Fixture f;
    f.platform.button_down = c.button_down;
    auto result = f.call("buddy_drag", json::object(), c.window);
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), json(nullptr));
    EXPECT_EQ(f.platform.log, c.drags ? std::vector<std::string>{"start_dragging buddy"} : std::vector<std::string>{});
  }
}

TEST(Commands, BuddyDragFromNoWindowFails) {
  Fixture f;
  // An empty window name is an error, whereas a wrong name is silently ignored.
  auto result = f.call("buddy_drag", json::object(), "");
  ASSERT_TRUE(result && !result->ok());
  EXPECT_TRUE(f.platform.log.empty());
}

TEST(Commands, OpenMainShowsTheMainWindow) {
  Fixture f;
  auto result = f.call("open_main", json::object(), "buddy");
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value(), json(nullptr));
  EXPECT_EQ(f.main_shown, 1);
}

// Without a callback the handler uses its own behaviour: the hidden, minimized main window ends up
// visible, restored and focused.
TEST(Commands, OpenMainByDefaultBringsTheMainWindowBack) {
  testing::FakePlatform platform;
  platform.windows["main"].visible = false;
  platform.windows["main"].minimized = true;
  auto handler = make_command_handler(std::make_shared<Hitbox>());
  auto result = handler("open_main", app::CommandContext{platform, "buddy", "buddy"}, app::InvokeBody{});
  ASSERT_TRUE(result && result->ok());
  EXPECT_TRUE(platform.windows["main"].visible);
  EXPECT_FALSE(platform.windows["main"].minimized);
  EXPECT_TRUE(platform.windows["main"].focused);
}

}  // namespace
}  // namespace zunri::desktop
