/*
 * Runs UpdateTask on a thread of its own while the test thread plays the UI event loop, running
 * each task the update thread posts through ThreadedFakePlatform. A Clock stands in for the
 * sleeper: it records every wait and ends the task after a set number of update intervals. One
 * HTTPS server and one Minisign key serve the whole suite, and each test's SetUp serves a manifest
 * for v0.2.0 that points at a signed setup program. The tests answer the prompt in different ways,
 * then check the recorded waits, the paths the server saw, the scratch folder and the programs
 * launched.
 */
#include "update/update_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake/fake_platform.h"
#include "update/installer.h"
#include "update_test_support.h"

namespace zunri::update {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// The fake platform with a UI thread of its own: the test thread plays the event loop and
// runs what the update thread posts.
class ThreadedFakePlatform : public zunri::testing::FakePlatform {
 public:
  // Always accepts; notify_all wakes run_next_posted whether it is already waiting or about to
  // wait.
  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted.push_back(std::move(task));
    cv_.notify_all();
    return true;
  }
  // Runs the next posted task on this thread; false when none came within 20 s.
  bool run_next_posted() {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wake-ups and a task posted before the wait began; the 20 s
      // limit keeps a silent task from hanging the test.
      if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !posted.empty(); })) return false;
      task = std::move(posted.front());
      posted.pop_front();
    }
    // Runs outside the lock, so a task that posts again does not deadlock on the non-recursive
    // mutex_.
    task();
    return true;
  }
  // The process would end here: report what was launched, then end as the real one does.
  [[noreturn]] void exit_now(int code) override {
    for (const auto& [program, parameters] : launched)
      std::fprintf(stderr, "launched %s|%s\n", program.c_str(), parameters.c_str());
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers; EXPECT_EXIT sees only this code and the line
    // written to stderr.
    std::_Exit(code);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
};

// Records the waits; lets the task run `cycles` intervals, then stops it.
class Clock {
 public:
  explicit Clock(int intervals) : intervals_left_(intervals) {}
  UpdateTask::Sleeper sleeper() {
    return [this](std::chrono::seconds duration) {
      std::lock_guard lock(mutex_);
      waits_.push_back(duration.count());
      // The first delay never uses up an interval, so Clock(n) allows n+1 cycles: Clock(1) gives
      // true, true, false for 20, 21600, 21600.
      if (duration == kInitialDelay) return true;
      // Post-decrement: with 1 left, the first interval returns 1 > 0 (true) and the next returns
      // 0 > 0 (false).
      return intervals_left_-- > 0;
    };
  }
  std::vector<long> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::vector<long> waits_;
  int intervals_left_;
};

class UpdateTaskTest : public ::testing::Test {
 protected:
  // Runs once for the suite; every test shares the server, the key and setup.exe.good, a
  // non-legacy signature with the trusted comment "version:0.2.0".
  static void SetUpTestSuite() {
    server_ = new HttpsServer();
    key_ = new MinisignKey(server_->dir(), "release");
    write_file(server_->dir() / "setup.exe", "MZ a signed setup program");
    write_file(server_->dir() / "setup.exe.good",
               key_->sign(server_->dir() / "setup.exe", "version:0.2.0", false));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete server_;
  }

  void SetUp() override {
    platform_.temp = temp_.path().string();
    serve_release(200);
  }

  void serve_release(int manifest_status, const std::string& signature = "") {
    // By default the manifest carries the base64 of the whole signature file, as pubkey_text does
    // for the public key.
    std::string sig = signature.empty() ? base64(read_file(server_->dir() / "setup.exe.good")) : signature;
    // Replaces every route; only the manifest's status and signature vary, and the setup program
    // is always served with status 200 from its file.
    server_->set_routes(
        {{"/latest.json",
          {manifest_status, R"({"version":"v0.2.0","platforms":{"windows-x86_64":{"url":")" +
                                server_->url("/setup.exe") + R"(","signature":")" + sig + R"("}}})"}},
         {"/setup.exe", {200, "", (server_->dir() / "setup.exe").string()}}});
  }

  static UpdateSettings update_settings() {
    UpdateSettings settings;
    settings.endpoints = {server_->url("/latest.json")};
    settings.pubkey = key_->pubkey_text();
    settings.http.extra_ca_file = server_->ca_file();
    return settings;
  }
  static AppFacts app_facts() {
    AppFacts facts;
    facts.current_version = "0.1.1";
    facts.product_name = "Zunri";
    facts.process_args = {"/opt/zunri/zunri"};
    facts.executable_path = "/opt/zunri/zunri";
    facts.platform = PlatformFacts{"windows", "x86_64", PackageKind::none};
    return facts;
  }

  ServiceFactory factory() {
    // Called once per cycle: services_made_ counts the cycles, and fail_service_ makes a cycle's
    // service fail.
    return [this]() -> Result<UpdateService> {
      ++services_made_;
      if (fail_service_) return fail("no service");
      return make_update_service(update_settings(), app_facts());
    };
  }
  // What the facility would hand the task: the application's clean-up as the before-exit action.
  InstallSettings install() {
    return make_install_settings(update_settings(), app_facts(), [this] { platform_.cleanup_before_exit(); });
  }

  // The server is shared and its request log only grows, so callers pass the count taken before
  // their task started.
  std::vector<std::string> paths_requested(size_t since) {
    std::vector<std::string> paths;
    auto all = server_->requests();
    for (size_t i = since; i < all.size(); ++i) paths.push_back(all[i]["path"]);
    return paths;
  }

  static HttpsServer* server_;
  static MinisignKey* key_;
  ScratchDir temp_;
  ThreadedFakePlatform platform_;
  std::atomic<int> services_made_{0};
  std::atomic<bool> fail_service_{false};
};
HttpsServer* UpdateTaskTest::server_ = nullptr;
MinisignKey* UpdateTaskTest::key_ = nullptr;

TEST(UpdatePrompt, TextsAndButtons) {
  AvailableUpdate update;
  update.version = "0.2.0";
  update.current_version = "0.1.1";
  auto options = update_prompt(update);
  EXPECT_EQ(options.title, "Zunri update");
  EXPECT_EQ(
      options.message,
      "Zunri 0.2.0 is ready (you have 0.1.1). Install it now? Zunri closes for a moment while it updates.");
  EXPECT_THAT(options.buttons, ElementsAre("Install now", "Later"));
  EXPECT_TRUE(options.information_icon);
}

TEST_F(UpdateTaskTest, LaterOrClosingDownloadsNothingAndAsksAgainNextCycle) {
  // 1 is the index of "Later"; an empty answer is a box closed without a choice.
  for (std::optional<size_t> answer : {std::optional<size_t>(1), std::optional<size_t>()}) {
    SCOPED_TRACE(answer ? "Later" : "closed");
    Clock clock(1);
    size_t before = server_->requests().size();
    UpdateTask task(platform_, factory(), install(), clock.sleeper(), fetch_and_install);
    std::thread thread([&] { task.run(); });
    for (int cycle = 0; cycle < 2; ++cycle) {
      // Each cycle posts one prompt, so two cycles need two posted tasks.
      ASSERT_TRUE(platform_.run_next_posted());
      ASSERT_FALSE(platform_.message_boxes.empty());
      auto& [options, reply] = platform_.message_boxes.back();
      // The manifest's v0.2.0 is shown in canonical form.
      EXPECT_EQ(options.message,
                "Zunri 0.2.0 is ready (you have 0.1.1). Install it now? Zunri closes for a moment while it "
                "updates.");
      reply(answer);
    }
    thread.join();
    // Clock(1): the first delay, one interval that continues, then one interval that stops the
    // task.
    EXPECT_THAT(clock.waits(), ElementsAre(20, 21600, 21600));
    // Only the manifest is fetched each cycle; declining downloads nothing.
    EXPECT_THAT(paths_requested(before), ElementsAre("/latest.json", "/latest.json"));
    EXPECT_TRUE(platform_.launched.empty());
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    // Keeps back() pointing at this iteration's own box.
    platform_.message_boxes.clear();
  }
}

TEST_F(UpdateTaskTest, NoUpdateOrFailuresShowNothingAndEveryCycleStartsAfresh) {
  struct Case {
    const char* name;
    int manifest_status;
    bool fail_service;
  };
  const Case cases[] = {{"204", 204, false}, {"404", 404, false}, {"no service", 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_release(c.manifest_status);
    fail_service_ = c.fail_service;
    services_made_ = 0;
    Clock clock(2);
    UpdateTask task(platform_, factory(), install(), clock.sleeper(), fetch_and_install);
    // Called on the test thread: with no prompt there is nothing to run, and run returns when the
    // clock stops it.
    task.run();  // returns when the clock stops it; nothing is posted
    EXPECT_THAT(clock.waits(), ElementsAre(20, 21600, 21600, 21600));
    // Clock(2) allows three cycles, and each cycle asks the factory for a new service.
    EXPECT_EQ(services_made_, 3);
    EXPECT_TRUE(platform_.posted.empty());
    EXPECT_TRUE(platform_.message_boxes.empty());
  }
}

TEST_F(UpdateTaskTest, InstallNowWithABadSignatureWritesNothingAndKeepsRunning) {
  // A signature of other bytes, by the right key: the download happens, verification fails.
  write_file(server_->dir() / "other.bin", "other bytes");
  // The signature is valid for other.bin, not for setup.exe, so it fails only when checked against
  // the download.
  serve_release(200, base64(key_->sign(server_->dir() / "other.bin", "version:0.2.0", false)));
  Clock clock(0);
  size_t before = server_->requests().size();
  UpdateTask task(platform_, factory(), install(), clock.sleeper(), fetch_and_install);
  std::thread thread([&] { task.run(); });
  ASSERT_TRUE(platform_.run_next_posted());
  // 0 is the index of "Install now".
  platform_.message_boxes.back().second(0);  // "Install now"
  thread.join();
  EXPECT_THAT(paths_requested(before), ElementsAre("/latest.json", "/setup.exe"));
  EXPECT_TRUE(fs::is_empty(temp_.path()));  // nothing reached the disk
  EXPECT_TRUE(platform_.launched.empty());
  EXPECT_THAT(platform_.log, ::testing::Not(::testing::Contains("cleanup_before_exit")));
  // Clock(0): after the failed install the task sleeps one interval, which stops it.
  EXPECT_THAT(clock.waits(), ElementsAre(20, 21600));
}

TEST_F(UpdateTaskTest, BoxTornDownWithoutAnAnswerEndsTheTaskQuietly) {
  Clock clock(5);
  UpdateTask task(platform_, factory(), install(), clock.sleeper(), fetch_and_install);
  std::thread thread([&] { task.run(); });
  ASSERT_TRUE(platform_.run_next_posted());
  // The reply is destroyed without ever being called; the task then ends before its first
  // interval.
  platform_.message_boxes.clear();  // the answer callback is gone
  thread.join();
  EXPECT_THAT(clock.waits(), ElementsAre(20));
}

TEST_F(UpdateTaskTest, InstallNowWithAGoodPackageStartsTheInstallerAndExitsZero) {
  // Runs in a child process; the fake exit_now prints each launched program and its parameters,
  // and the pattern checks the installer inside an updater folder named after the version. The
  // update thread is detached because the process ends with _Exit; if it never does, exit code 3
  // fails the test.
  EXPECT_EXIT(
      {
        Clock clock(0);
        UpdateTask task(platform_, factory(), install(), clock.sleeper(), fetch_and_install);
        std::thread thread([&] { task.run(); });
        thread.detach();
        if (platform_.run_next_posted()) platform_.message_boxes.back().second(0);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::_Exit(3);  // the installer hand-off should have ended the process
      },
      ::testing::ExitedWithCode(0),
      "launched .*/Zunri-0\\.2\\.0-updater-[A-Za-z0-9]+/Zunri-0\\.2\\.0-installer\\.exe\\|/P /UPDATE /R "
      "/ARGS");
}

}  // namespace
}  // namespace zunri::update
