/*
 * Tests the application builder and its run against the fake platform. Facilities are initialized
 * in registration order, and a failing one stops the build. Platform hooks reach every facility
 * before the program's own listener. Shared values are found by type, and the setup step runs only
 * inside run. Exit either asks the loop to end or ends the process. The large-stack helpers must
 * run on another thread with at least 8 MiB of stack, and must end the process when a build fails.
 */
#include "app/application.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"

namespace zunri::app {
namespace {

// A facility that writes each hook it sees into a shared journal.
class JournalFacility : public Facility {
 public:
  // The journal is held by reference, so it must outlive the facility; each test declares it
  // before the app, so the app is destroyed first.
  JournalFacility(std::string name, std::vector<std::string>& journal, bool fails = false)
      : name_(std::move(name)), journal_(journal), fails_(fails) {}
  std::string_view name() const override { return name_; }
  Status initialize(platform::Platform&) override {
    // The entry is written before the failure is returned, so a failing facility still shows in
    // the journal, as the failure test expects with "a initialize".
    journal_.push_back(name_ + " initialize");
    if (fails_) return fail(name_ + " cannot start");
    return {};
  }
  void on_window_created(platform::Platform&, const std::string& label) override {
    journal_.push_back(name_ + " created " + label);
  }
  void on_window_event(platform::Platform&, const platform::WindowEvent& event) override {
    // Only close requests are recorded, so other event kinds the fake may deliver leave the
    // journal unchanged.
    if (event.kind == platform::WindowEventKind::CloseRequested)
      journal_.push_back(name_ + " close " + event.label);
  }
  void on_exit(platform::Platform&) override { journal_.push_back(name_ + " exit"); }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  bool fails_;
};

struct Marker {
  int value = 0;
};

TEST(Application, InitializesFacilitiesInRegistrationOrder) {
  std::vector<std::string> journal;
  testing::FakePlatform platform;
  Builder builder;
  builder.facility(std::make_unique<JournalFacility>("single-instance", journal))
      .facility(std::make_unique<JournalFacility>("opener", journal))
      .facility(std::make_unique<JournalFacility>("window-state", journal));
  auto app = builder.build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(journal, (std::vector<std::string>{"single-instance initialize", "opener initialize",
                                               "window-state initialize"}));
  // Lookup is by the name the facility reports; an unregistered name gives null rather than an
  // error.
  EXPECT_NE((*app)->facility("opener"), nullptr);
  EXPECT_EQ((*app)->facility("dialog"), nullptr);
}

TEST(Application, FacilityFailureFailsTheBuildAndStopsTheFollowingOnes) {
  std::vector<std::string> journal;
  testing::FakePlatform platform;
  Builder builder;
  builder.facility(std::make_unique<JournalFacility>("a", journal, true))
      .facility(std::make_unique<JournalFacility>("b", journal));
  auto app = builder.build(platform, nullptr);
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error(), "a cannot start");
  EXPECT_EQ(journal, std::vector<std::string>{"a initialize"});
}

TEST(Application, HooksReachFacilitiesThenTheProgramsListeners) {
  std::vector<std::string> journal;
  testing::FakePlatform platform;
  Builder builder;
  builder.facility(std::make_unique<JournalFacility>("a", journal))
      .facility(std::make_unique<JournalFacility>("b", journal))
      .on_window_event(
          [&](Application&, const platform::WindowEvent& e) { journal.push_back("listener " + e.label); });
  auto app = builder.build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  // Drops the initialize entries so the expectation below covers only the hooks.
  journal.clear();
  platform::WindowOptions main;
  main.label = "main";
  ASSERT_TRUE(platform.create_window(main).ok());
  platform.emit({platform::WindowEventKind::CloseRequested, "main", {}, {}, nullptr});
  platform.emit_exit();
  // Each hook reaches facility a, then b; the program's window-event listener comes only after
  // both facilities have seen the close.
  EXPECT_EQ(journal, (std::vector<std::string>{"a created main", "b created main", "a close main",
                                               "b close main", "listener main", "a exit", "b exit"}));
}

TEST(Application, SharedValuesAreFoundByType) {
  testing::FakePlatform platform;
  auto marker = std::make_shared<Marker>();
  marker->value = 7;
  Builder builder;
  builder.manage(marker);
  auto app = builder.build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  EXPECT_EQ((*app)->state<Marker>(), marker);
  // Nothing of type int was managed, so the lookup gives null.
  EXPECT_EQ((*app)->state<int>(), nullptr);
}

TEST(Application, SetUpStepRunsOnceWhenTheLoopIsReady) {
  testing::FakePlatform platform;
  int runs = 0;
  Builder builder;
  builder.setup([&](Application& app) -> Status {
    ++runs;
    EXPECT_EQ(&app.platform(), &platform);
    return {};
  });
  auto app = builder.build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  // Building alone does not run the setup step.
  EXPECT_EQ(runs, 0);
  // Presetting the exit code is what this test relies on for run to return 0 once setup has run.
  platform.exit_requested = 0;
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_EQ(runs, 1);
}

// Standard error is a text stream: Windows ends its lines with CR LF.
#ifdef _WIN32
#define ZUNRI_LINE_END "\r?\n"
#else
// Elsewhere a bare newline. The patterns below are anchored with ^ and $, so the message must be
// all of standard error.
#define ZUNRI_LINE_END "\n"
#endif

TEST(ApplicationDeathTest, SetUpFailureAbortsWithItsMessage) {
  testing::FakePlatform platform;
  Builder builder;
  builder.setup([](Application&) -> Status { return fail("tray icon could not be created"); });
  auto app = builder.build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  // The setup failure's text is prefixed with "Failed to setup app: " and must be the whole
  // output, ended by one line end.
  EXPECT_DEATH((*app)->run(), "^Failed to setup app: tray icon could not be created" ZUNRI_LINE_END "$");
}

TEST(ApplicationDeathTest, FailFastWritesTheMessageAndAborts) {
#ifdef _WIN32
  // Windows has no signals: the fail-fast status is the process's exit code.
  auto ended_abnormally = [](int status) { return status != 0; };
  EXPECT_EXIT(fail_fast("error while running Zunri: no display"), ended_abnormally,
              "^error while running Zunri: no display" ZUNRI_LINE_END "$");
#else
  // Outside Windows, fail_fast must end the process with SIGABRT.
  EXPECT_EXIT(fail_fast("error while running Zunri: no display"), ::testing::KilledBySignal(SIGABRT),
              "^error while running Zunri: no display" ZUNRI_LINE_END "$");
#endif
}

TEST(ApplicationDeathTest, ExitFallsBackToAnImmediateEndWhenTheLoopIsGone) {
  testing::FakePlatform platform;
  auto app = Builder().build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  // With the loop marked as gone, exit cannot post a request, so the process must end at once with
  // the given code.
  platform.loop_running = false;
  EXPECT_EXIT((*app)->exit(0), ::testing::ExitedWithCode(0), "");
}

TEST(Application, ExitRequestsTheLoopToEndWithTheCode) {
  testing::FakePlatform platform;
  auto app = Builder().build(platform, nullptr);
  ASSERT_TRUE(app.ok());
  (*app)->exit(3);
  // While the loop runs, exit only records the requested code, and the test process goes on.
  EXPECT_EQ(platform.exit_requested, 3);
}

TEST(LargeStack, RunsTheTaskOnAThreadWithAtLeastEightMebibytesOfStack) {
  size_t stack_bytes = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  run_on_large_stack([&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    // An ASSERT inside the lambda returns from the lambda only, so a failure here leaves
    // stack_bytes at 0 and the check below fails too.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack_bytes);
    pthread_attr_destroy(&attr);
  });
  EXPECT_TRUE(other_thread);
  // 8 * 1024 * 1024 = 8388608 bytes.
  EXPECT_GE(stack_bytes, size_t{8} * 1024 * 1024);
}

TEST(LargeStack, BuildsAValueThere) {
  auto built =
      build_on_large_stack<std::string>([]() -> Result<std::string> { return std::string("context"); });
  // A successful build yields a non-null pointer to the value made on the large stack.
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(*built, "context");
}

TEST(LargeStackDeathTest, BuildFailureEndsTheProcessWithItsMessage) {
  // The failing build's message must appear on standard error as the process ends.
  EXPECT_DEATH(
      build_on_large_stack<std::string>([]() -> Result<std::string> { return fail("bad pattern /x"); }),
      "bad pattern /x");
}

}  // namespace
}  // namespace zunri::app
