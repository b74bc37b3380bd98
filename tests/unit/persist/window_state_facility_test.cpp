/*
 * Tests WindowStateFacility against a fake platform: it restores a saved record when a window is
 * created, follows move and resize events into an in-memory cache, writes the cache to the
 * window-state file at exit, and answers the save and restore commands. Rig wires the facility to
 * the fake's window-created, window-event and exit listeners, points the roaming folder at a fresh
 * temporary folder, and reads or writes the state file there. Most tests compare the fake's log of
 * requested operations and the facility's cached record with expected values. EchoingPlatform
 * shows that events the restore itself causes are not recorded.
 */
#include "persist/window_state_facility.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "persist/window_state_file.h"
#include "temp_folder.h"
#include "unit/printers.h"

namespace zunri::persist {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::WindowEvent;
using platform::WindowEventKind;
using platform::WindowOptions;
using testing::FakePlatform;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Like the fake platform, but moving or resizing a window reports the event at once, on
// the calling thread, as some window systems do while the call is still running.
class EchoingPlatform : public FakePlatform {
 public:
  // The event is emitted only when the base call succeeds, and from inside the call, so the
  // facility sees it while its own restore is still running.
  Status set_outer_position(std::string_view label, PhysicalPosition position) override {
    auto done = FakePlatform::set_outer_position(label, position);
    if (done) emit({WindowEventKind::Moved, std::string(label), position, {}, nullptr});
    return done;
  }
  Status set_inner_size(std::string_view label, PhysicalSize size) override {
    auto done = FakePlatform::set_inner_size(label, size);
    if (done) emit({WindowEventKind::Resized, std::string(label), {}, size, nullptr});
    return done;
  }
};

// Arguments in order: size, current position, the position from before the latest recorded move
// (prev), then the maximized flag.
WindowState record(uint32_t w, uint32_t h, int32_t x, int32_t y, int32_t px, int32_t py, bool maximized = false) {
  WindowState s;
  s.width = w;
  s.height = h;
  s.x = x;
  s.y = y;
  s.prev_x = px;
  s.prev_y = py;
  s.maximized = maximized;
  return s;
}

// One monitor with scale 1.0 at the given physical origin and size; the name plays no part in the
// tests.
Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h) { return Monitor{"m", {x, y}, {w, h}, 1.0}; }

// The facility wired to a fake platform the way the application wires facilities.
struct Rig {
  // Declared first, so it exists before fake is pointed at it and is removed only after fake and
  // facility are gone.
  TempFolder folder;
  std::unique_ptr<FakePlatform> fake;
  std::unique_ptr<WindowStateFacility> facility;

  explicit Rig(std::unique_ptr<FakePlatform> platform = std::make_unique<FakePlatform>()) : fake(std::move(platform)) {
    fake->roaming_dir = folder.path();
    fake->monitors = {monitor(0, 0, 1920, 1080)};
    // The identifier names the subfolder of the roaming folder that holds the state file, as
    // file() shows.
    facility = std::make_unique<WindowStateFacility>("app.zunri.desktop");
    // Each listener passes the event to the facility with the fake as its platform, on the thread
    // that emits it, here the test's own.
    fake->add_window_created_listener([this](const std::string& label) { facility->on_window_created(*fake, label); });
    fake->add_window_event_listener([this](const WindowEvent& e) { facility->on_window_event(*fake, e); });
    fake->add_exit_listener([this] { facility->on_exit(*fake); });
  }
  // The path initialize reads and the exit save writes.
  std::string file() const { return folder.path() + "/app.zunri.desktop/.window-state.json"; }
  void save_file(const StateCache& cache) { ASSERT_TRUE(save_window_state_file(file(), cache).ok()); }
  // initialize loads the file, so any save_file must come before it for the restore to see the
  // saved records.
  void start() { ASSERT_TRUE(facility->initialize(*fake).ok()); }
  // Creates a window the way the desktop code does: an 800x600 window at (10, 20).
  void create(const std::string& label) {
    WindowOptions options;
    options.label = label;
    options.inner_size = platform::LogicalSize{800, 600};
    options.position = platform::LogicalPosition{10, 20};
    ASSERT_TRUE(fake->create_window(options).ok());
  }
  // Skips the first log entry, the create_window itself, leaving only what the restore asked for.
  std::vector<std::string> log_after_create() const {
    return std::vector<std::string>(fake->log.begin() + 1, fake->log.end());
  }
};

// One restore scenario: the optional file record, the monitors present, and the expected requests
// and cached record.
struct RestoreCase {
  const char* name;
  std::optional<WindowState> saved;  // the record in the file, if any
  std::vector<Monitor> monitors;
  std::vector<std::string> requests;  // what the restore asks of the window
  WindowState record_after;           // the cache's record once the window exists
};

// In every case the window is created as 800x600 at (10, 20) on the given monitors, so the cached
// record either comes from the file or is read from that live window.
TEST(WindowStateRestore, AppliesTheSavedRecordAtCreation) {
  const WindowState live = record(800, 600, 10, 20, 0, 0);
  const std::vector<Monitor> one = {monitor(0, 0, 1920, 1080)};
  const RestoreCase cases[] = {
      {"no record: nothing applied, record taken from the live window", std::nullopt, one, {}, live},
      {"default record counts as none", WindowState{}, one, {}, live},
      {"saved on an attached monitor: moved and sized",
       record(1280, 800, 320, 140, 300, 100),
       one,
       {"set_outer_position main 320,140", "set_inner_size main 1280x800"},
       record(1280, 800, 320, 140, 300, 100)},
      {"saved on a second monitor left of the first",
       record(1000, 700, -1500, 100, 0, 0),
       {monitor(0, 0, 1920, 1080), monitor(-1920, 0, 1920, 1080)},
       {"set_outer_position main -1500,100", "set_inner_size main 1000x700"},
       record(1000, 700, -1500, 100, 0, 0)},
      {"saved on no monitor: size applied, position not",
       record(1280, 800, 5000, 3000, 0, 0),
       one,
       {"set_inner_size main 1280x800"},
       record(1280, 800, 5000, 3000, 0, 0)},
      {"no monitor at all: size applied",
       record(1280, 800, 320, 140, 0, 0),
       {},
       {"set_inner_size main 1280x800"},
       record(1280, 800, 320, 140, 0, 0)},
      {"only the bottom-right corner on the monitor's top-left pixel: moved",
       record(100, 100, -100, -100, 0, 0),
       one,
       {"set_outer_position main -100,-100", "set_inner_size main 100x100"},
       record(100, 100, -100, -100, 0, 0)},
      {"left edge on the monitor's right edge: not on it",
       record(100, 100, 1920, 0, 0, 0),
       one,
       {"set_inner_size main 100x100"},
       record(100, 100, 1920, 0, 0, 0)},
      {"top edge on the monitor's bottom edge: not on it",
       record(100, 100, 0, 1080, 0, 0),
       one,
       {"set_inner_size main 100x100"},
       record(100, 100, 0, 1080, 0, 0)},
      {"maximized: placed at the position from before maximizing, sized, maximized",
       record(1280, 800, 0, 0, 320, 140, true),
       one,
       {"set_outer_position main 320,140", "set_inner_size main 1280x800", "maximize main"},
       record(1280, 800, 0, 0, 320, 140, true)},
      {"maximized on no monitor: sized and maximized in place",
       record(1280, 800, 4000, 4000, 4100, 4100, true),
       one,
       {"set_inner_size main 1280x800", "maximize main"},
       record(1280, 800, 4000, 4000, 4100, 4100, true)},
  };
  // Each case gets its own Rig and temporary folder, so no case sees another's file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.fake->monitors = c.monitors;
    // Written before start, so that initialize reads it.
    if (c.saved) rig.save_file({{"main", *c.saved}});
    rig.start();
    rig.create("main");
    EXPECT_EQ(rig.log_after_create(), c.requests);
    // When a saved record was applied the cache keeps it as it was; otherwise it holds what the
    // live window reports: 800x600 at (10, 20) with prev (0, 0).
    EXPECT_EQ(rig.facility->record("main"), c.record_after);
  }
}

// Creation restores with the registered flags only (7, per the StateFlags test), so visible,
// decorations and fullscreen are kept in the record but not applied to the window.
TEST(WindowStateRestore, VisibleDecorationsAndFullscreenAreNotAppliedWithTheRegisteredFlags) {
  Rig rig;
  WindowState saved = record(1280, 800, 320, 140, 0, 0);
  saved.visible = false;
  saved.decorated = false;
  saved.fullscreen = true;
  rig.save_file({{"main", saved}});
  rig.start();
  rig.create("main");
  EXPECT_EQ(rig.log_after_create(),
            (std::vector<std::string>{"set_outer_position main 320,140", "set_inner_size main 1280x800"}));
  // The unapplied fields are still held in the cache exactly as saved.
  EXPECT_EQ(rig.facility->record("main"), saved);
}

TEST(WindowStateRestore, AllFlagsApplyDecorationsFullscreenAndShow) {
  Rig rig;
  rig.save_file({{"main", record(1280, 800, 320, 140, 0, 0)}});
  rig.start();
  rig.create("main");
  rig.fake->log.clear();
  // With every flag the order is decorations, position, size, fullscreen, then show and focus. The
  // record's fullscreen is false, so false is set.
  ASSERT_TRUE(rig.facility->restore(*rig.fake, "main", state_flags::kAll).ok());
  EXPECT_EQ(rig.fake->log,
            (std::vector<std::string>{"set_decorations main true", "set_outer_position main 320,140",
                                      "set_inner_size main 1280x800", "set_fullscreen main false", "show main",
                                      "set_focus main"}));
}

// The record is maximized, so the position used is prev, here (0, 0). The failing size call stops
// the restore, so maximize is never asked for, yet creation still leaves a record in the cache.
TEST(WindowStateRestore, FirstFailingOperationEndsTheRestoreAndCreationStillGetsARecord) {
  Rig rig;
  rig.save_file({{"main", record(1280, 800, 320, 140, 0, 0, true)}});
  rig.start();
  rig.fake->failing = {"set_inner_size main"};  // the maximize after it never comes
  rig.create("main");
  EXPECT_EQ(rig.log_after_create(),
            (std::vector<std::string>{"set_outer_position main 0,0", "set_inner_size main 1280x800"}));
  EXPECT_TRUE(rig.facility->record("main").has_value());
}

// When reading the live window fails, the record stays a default WindowState rather than being
// partly filled.
TEST(WindowStateRestore, FailedLiveQueryLeavesTheDefaultRecord) {
  Rig rig;
  rig.start();
  rig.fake->failing = {"outer_position"};
  rig.create("main");
  EXPECT_EQ(rig.facility->record("main"), WindowState{});
}

// One event scenario: the window's minimized and maximized state when the event arrives, the
// event, and the record expected afterwards.
struct EventCase {
  const char* name;
  bool minimized;
  bool maximized;
  WindowEvent event;
  WindowState after;  // starting from record(800, 600, 10, 20, 0, 0)
};

// A move shifts the old x, y into prev_x, prev_y. Moves and resizes are ignored while minimized,
// and resizes while maximized. A move to the same position leaves prev alone. Focus events and
// events for other labels change nothing.
TEST(WindowStateEvents, MovesAndResizesFollowTheWindowState) {
  const EventCase cases[] = {
      {"resize recorded", false, false, {WindowEventKind::Resized, "main", {}, {1000, 700}, nullptr},
       record(1000, 700, 10, 20, 0, 0)},
      {"move recorded with the old position kept", false, false,
       {WindowEventKind::Moved, "main", {50, 60}, {}, nullptr}, record(800, 600, 50, 60, 10, 20)},
      {"resize while minimized ignored", true, false, {WindowEventKind::Resized, "main", {}, {160, 28}, nullptr},
       record(800, 600, 10, 20, 0, 0)},
      {"move while minimized ignored", true, false, {WindowEventKind::Moved, "main", {-32000, -32000}, {}, nullptr},
       record(800, 600, 10, 20, 0, 0)},
      {"resize while maximized ignored", false, true, {WindowEventKind::Resized, "main", {}, {1920, 1050}, nullptr},
       record(800, 600, 10, 20, 0, 0)},
      {"move while maximized recorded", false, true, {WindowEventKind::Moved, "main", {0, 0}, {}, nullptr},
       record(800, 600, 0, 0, 10, 20)},
      {"move to the same position changes nothing", false, false,
       {WindowEventKind::Moved, "main", {10, 20}, {}, nullptr}, record(800, 600, 10, 20, 0, 0)},
      {"focus changes nothing", false, false, {WindowEventKind::Focused, "main", {}, {}, nullptr},
       record(800, 600, 10, 20, 0, 0)},
      {"another window's move leaves this record", false, false,
       {WindowEventKind::Moved, "buddy", {70, 80}, {}, nullptr}, record(800, 600, 10, 20, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.start();
    rig.create("main");
    // The state is set on the fake window itself, since the facility is expected to read it from
    // the platform when the event comes.
    auto& window = rig.fake->windows.at("main");
    window.minimized = c.minimized;
    window.maximized = c.maximized;
    rig.fake->emit(c.event);
    EXPECT_EQ(rig.facility->record("main"), c.after);
  }
}

TEST(WindowStateEvents, MovesAndResizesCausedByTheRestoreAreNotRecorded) {
  Rig rig(std::make_unique<EchoingPlatform>());
  const WindowState saved = record(1280, 800, 320, 140, 300, 100);
  rig.save_file({{"main", saved}});
  rig.start();
  rig.create("main");
  EXPECT_EQ(rig.log_after_create(),
            (std::vector<std::string>{"set_outer_position main 320,140", "set_inner_size main 1280x800"}));
  // Without the guard the echoed move would have set prev_x/prev_y to 320,140 as well.
  EXPECT_EQ(rig.facility->record("main"), saved);
  // Once the restore is over, the same events are recorded again.
  rig.fake->emit({WindowEventKind::Moved, "main", {400, 200}, {}, nullptr});
  // prev now holds the restored position (320, 140), which shows the guard ended with the restore.
  EXPECT_EQ(rig.facility->record("main"), record(1280, 800, 400, 200, 320, 140));
}

// A close request carries no size or position, so they are read from the live window.
TEST(WindowStateEvents, CloseRequestRefreshesFromTheLiveWindow) {
  Rig rig;
  rig.start();
  rig.create("main");
  auto& window = rig.fake->windows.at("main");
  window.inner_size = {900, 650};
  window.outer_position = {30, 40};
  rig.fake->emit({WindowEventKind::CloseRequested, "main", {}, {}, nullptr});
  EXPECT_EQ(rig.facility->record("main"), record(900, 650, 30, 40, 0, 0));
}

// While maximized only the flag is taken; size and position keep the unmaximized values, 800x600
// at (10, 20).
TEST(WindowStateEvents, CloseRequestWhileMaximizedKeepsSizeAndPosition) {
  Rig rig;
  rig.start();
  rig.create("main");
  auto& window = rig.fake->windows.at("main");
  window.maximized = true;
  window.inner_size = {1920, 1050};
  window.outer_position = {0, 0};
  rig.fake->emit({WindowEventKind::CloseRequested, "main", {}, {}, nullptr});
  EXPECT_EQ(rig.facility->record("main"), record(800, 600, 10, 20, 0, 0, true));
}

// A zero width makes the whole size be kept: the height of 500 is not taken either.
TEST(WindowStateEvents, ZeroSizeAtAnUpdateKeepsThePreviousSize) {
  Rig rig;
  rig.start();
  rig.create("main");
  rig.fake->windows.at("main").inner_size = {0, 500};
  rig.fake->emit({WindowEventKind::CloseRequested, "main", {}, {}, nullptr});
  EXPECT_EQ(rig.facility->record("main"), record(800, 600, 10, 20, 0, 0));
}

// At exit each created window's values are read from the live window and written as one record per
// label, as main's 1280x800 and buddy's (1500, 600) show.
TEST(WindowStateSave, FirstRunWritesOneRecordPerWindowAtExit) {
  Rig rig;
  rig.start();
  rig.create("main");
  rig.create("buddy");
  rig.fake->windows.at("main").inner_size = {1280, 800};
  rig.fake->windows.at("buddy").outer_position = {1500, 600};
  rig.fake->emit_exit();
  auto saved = load_window_state_file(rig.file());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, (StateCache{{"buddy", record(800, 600, 1500, 600, 0, 0)}, {"main", record(1280, 800, 10, 20, 0, 0)}}));
}

// The first move and resize record (320, 140) and 1280x800. The maximizing move to (0, 0) pushes
// (320, 140) into prev, and the maximized resize is ignored, so the saved record keeps the
// unmaximized size and the old position.
TEST(WindowStateSave, QuitWhileMaximizedKeepsThePositionFromBeforeMaximizing) {
  Rig rig;
  rig.start();
  rig.create("main");
  rig.fake->emit({WindowEventKind::Moved, "main", {320, 140}, {}, nullptr});
  rig.fake->emit({WindowEventKind::Resized, "main", {}, {1280, 800}, nullptr});
  auto& window = rig.fake->windows.at("main");
  window.maximized = true;
  window.outer_position = {0, 0};
  window.inner_size = {1920, 1050};
  rig.fake->emit({WindowEventKind::Moved, "main", {0, 0}, {}, nullptr});
  rig.fake->emit({WindowEventKind::Resized, "main", {}, {1920, 1050}, nullptr});
  rig.fake->emit_exit();
  auto saved = load_window_state_file(rig.file());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->at("main"), record(1280, 800, 0, 0, 320, 140, true));

  // The next run puts it back at the old position, sizes it, then maximizes it.
  Rig next;
  // A second Rig with a new folder stands for the next run; the record saved by the first run is
  // written into it first.
  next.save_file(*saved);
  next.start();
  next.create("main");
  EXPECT_EQ(next.log_after_create(), (std::vector<std::string>{"set_outer_position main 320,140",
                                                               "set_inner_size main 1280x800", "maximize main"}));
}

// A label with no window in this run keeps the record read from the file, and that record is
// written back as it was.
TEST(WindowStateSave, RecordsOfGoneWindowsAreWrittenBackUnchanged) {
  Rig rig;
  const WindowState old_dialog = record(300, 200, 5, 5, 1, 1);
  rig.save_file({{"settings", old_dialog}});
  rig.start();
  rig.create("main");
  rig.fake->emit_exit();
  auto saved = load_window_state_file(rig.file());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->at("settings"), old_dialog);
  EXPECT_TRUE(saved->count("main"));
}

// A record holding only a width is rejected: nothing is restored and the file stays as it was
// until exit, when a complete file replaces it.
TEST(WindowStateSave, DefectiveFileIsIgnoredAndLeftUntouchedUntilExit) {
  Rig rig;
  const std::string defective = "{\"main\": {\"width\": 1280}}";
  write_file(rig.file(), defective);
  rig.start();
  rig.create("main");
  EXPECT_EQ(rig.log_after_create(), std::vector<std::string>{});
  EXPECT_EQ(read_file(rig.file()), defective);
  rig.fake->emit_exit();
  EXPECT_TRUE(load_window_state_file(rig.file()).ok());
}

// When a live query fails at exit, no file is written at all.
TEST(WindowStateSave, FailingQueryAtExitWritesNothing) {
  Rig rig;
  rig.start();
  rig.create("main");
  rig.fake->failing = {"inner_size"};
  rig.fake->emit_exit();
  EXPECT_FALSE(std::filesystem::exists(rig.file()));
}

TEST(WindowStateSave, AWindowNeverShownKeepsItsSavedRecord) {
  // A background start: the main window is made hidden and restored (moved, maximized) without
  // the user seeing it. Until it is shown, nothing of it is recorded.
  const WindowState saved = record(1000, 700, 120, 90, 110, 80, true);
  struct Case {
    const char* name;
    bool shown;  // the user opened it during the run
  };
  // The record may change only once the window has been visible at some point.
  for (const Case& c : {Case{"never shown", false}, Case{"shown, then hidden again", true}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.save_file({{"main", saved}});
    rig.start();
    WindowOptions options;
    options.label = "main";
    options.visible = false;
    ASSERT_TRUE(rig.fake->create_window(options).ok());
    auto& window = rig.fake->windows.at("main");
    window.maximized = false;  // what a backend may answer before the window is first mapped
    rig.fake->emit({WindowEventKind::Moved, "main", {110, 80}, {}, nullptr});
    rig.fake->emit({WindowEventKind::Resized, "main", {}, {640, 480}, nullptr});
    // The moves and resizes of the hidden window leave the saved record untouched.
    EXPECT_EQ(rig.facility->record("main"), saved);
    if (c.shown) {
      window.visible = true;
      rig.fake->emit({WindowEventKind::Moved, "main", {300, 200}, {}, nullptr});
      window.visible = false;
    }
    rig.fake->emit_exit();
    auto written = load_window_state_file(rig.file());
    ASSERT_TRUE(written.ok()) << written.error();
    if (c.shown) {
      // Once the window has been seen, the exit save takes the live window, which is not
      // maximized.
      EXPECT_NE(written->at("main"), saved);
      EXPECT_FALSE(written->at("main").maximized);
    } else {
      EXPECT_EQ(written->at("main"), saved);
    }
  }
}

// Wraps a JSON value as a command's argument body.
app::InvokeBody args(nlohmann::json json) {
  app::InvokeBody body;
  body.json = std::move(json);
  return body;
}

// One Rig serves every command in turn, so the save and the later restore act on the same window
// and file.
TEST(WindowStateCommands, AnswerAsTheFacilityDefinesThem) {
  Rig rig;
  rig.start();
  rig.create("main");
  app::CommandContext context{*rig.fake, "main", "main"};
  auto& f = *rig.facility;

  auto name = f.handle_command("filename", context, args(nlohmann::json::object()));
  ASSERT_TRUE(name && name->ok());
  // filename answers with the file name alone, without its folder.
  EXPECT_EQ(name->value(), ".window-state.json");

  auto bad_bits = f.handle_command("save_window_state", context, args({{"flags", 64}}));
  ASSERT_TRUE(bad_bits && !bad_bits->ok());
  EXPECT_EQ(bad_bits->error(), "Invalid state flags bits: 64");

  auto bad_restore = f.handle_command("restore_state", context, args({{"label", "main"}, {"flags", 64}}));
  ASSERT_TRUE(bad_restore && !bad_restore->ok());
  EXPECT_EQ(bad_restore->error(), "Invalid state flags bits: 64");

  // Flags 7 are valid here; the label names no window, so the error names it.
  auto unknown = f.handle_command("restore_state", context, args({{"label", "settings"}, {"flags", 7}}));
  ASSERT_TRUE(unknown && !unknown->ok());
  EXPECT_EQ(unknown->error(), "Couldn't find window with label: settings");

  auto missing = f.handle_command("save_window_state", context, args(nlohmann::json::object()));
  ASSERT_TRUE(missing && !missing->ok());

  // Flags 63 set every bit. The save answers with JSON null and leaves a file that loads.
  auto saved = f.handle_command("save_window_state", context, args({{"flags", 63}}));
  ASSERT_TRUE(saved && saved->ok());
  EXPECT_TRUE(saved->value().is_null());
  EXPECT_TRUE(load_window_state_file(rig.file()).ok());

  rig.fake->log.clear();
  auto restored = f.handle_command("restore_state", context, args({{"label", "main"}, {"flags", 2}}));
  ASSERT_TRUE(restored && restored->ok());
  // Flags 2 select the position alone, taken from the cached record (10, 20).
  EXPECT_EQ(rig.fake->log, std::vector<std::string>{"set_outer_position main 10,20"});

  // An empty optional means the facility does not handle this command, which is not the same as an
  // error answer.
  EXPECT_FALSE(f.handle_command("unknown", context, args(nlohmann::json::object())).has_value());
}

TEST(WindowStateCommands, ArgumentErrorsReadLikeThoseOfThePageCommands) {
  Rig rig;
  rig.start();
  rig.create("main");
  app::CommandContext context{*rig.fake, "main", "main"};
  app::InvokeBody bytes;
  bytes.is_bytes = true;
  struct Case {
    const char* command;
    app::InvokeBody body;
    const char* error;
  };
  const Case cases[] = {
      {"save_window_state", args(nlohmann::json::object()), "command save_window_state missing required key flags"},
      {"save_window_state", bytes,
       "command save_window_state expected a value for key flags but the IPC call used a bytes payload"},
      {"save_window_state", args({{"flags", -7}}),
       "invalid args `flags` for command `save_window_state`: invalid value: integer `-7`, expected an unsigned "
       "32-bit integer"},
      {"restore_state", args({{"flags", 7}}), "command restore_state missing required key label"},
      {"restore_state", args({{"label", 3}, {"flags", 7}}),
       "invalid args `label` for command `restore_state`: invalid type: integer `3`, expected a string"},
      {"restore_state", args({{"label", "main"}, {"flags", "7"}}),
       "invalid args `flags` for command `restore_state`: invalid type: string \"7\", expected an unsigned 32-bit "
       "integer"},
  };
  // Each case names the command, the key and the offending value or payload kind in its error
  // text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    rig.fake->log.clear();
    auto answer = rig.facility->handle_command(c.command, context, c.body);
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error(), c.error);
    // The arguments are checked before any platform call is made.
    EXPECT_EQ(rig.fake->log, std::vector<std::string>{});  // nothing ran
  }
}

// A file at the subfolder's path makes creating the folder fail; the error comes back as non-empty
// text, not as an exception.
TEST(WindowStateCommands, SaveFailureComesBackAsText) {
  Rig rig;
  rig.start();
  rig.create("main");
  // A file where the folder should be: the folder cannot be created.
  write_file(rig.folder.path() + "/app.zunri.desktop", "");
  app::CommandContext context{*rig.fake, "main", "main"};
  auto saved = rig.facility->handle_command("save_window_state", context, args({{"flags", 7}}));
  ASSERT_TRUE(saved && !saved->ok());
  EXPECT_FALSE(saved->error().empty());
}

// Six bits are known, so 63 is the largest value accepted, and 7 equals kRegistered. Any higher
// bit fails, whether alone as in 128 or mixed with known bits as in 65, and the error shows the
// whole value.
TEST(StateFlags, OnlyTheSixKnownBitsAreAccepted) {
  EXPECT_EQ(state_flags_from_bits(0).value(), 0u);
  EXPECT_EQ(state_flags_from_bits(63).value(), 63u);
  EXPECT_EQ(state_flags_from_bits(7).value(), state_flags::kRegistered);
  EXPECT_EQ(state_flags_from_bits(128).error(), "Invalid state flags bits: 128");
  EXPECT_EQ(state_flags_from_bits(65).error(), "Invalid state flags bits: 65");
}

}  // namespace
}  // namespace zunri::persist
