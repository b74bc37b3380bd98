/*
 * Tests that SingleInstanceFacility turns the platform's single-instance lock into one of two
 * paths: a first instance that listens and passes handoff messages to a callback, or a later
 * instance that sends its own handoff and then ends the process. ScriptedInstance records each
 * call it gets into a shared Script, returns the lock result and send outcome the Script chooses,
 * and keeps the receiver so a test can deliver messages by hand. ExitCatchingPlatform turns
 * exit_now into a thrown ProcessEnded, so a test can catch the end of the process and still check
 * what happened before it.
 */
#include "persist/single_instance_facility.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::persist {
namespace {

using namespace std::string_literals;
using platform::HandoffMessage;
using platform::SendOutcome;

// Ending the process is observable as this exception instead.
struct ProcessEnded {
  int code;
};
class ExitCatchingPlatform : public testing::FakePlatform {
 public:
  // Throwing keeps the [[noreturn]] promise: control never comes back to the facility, as with a
  // real exit, so nothing the facility would do after the call runs.
  [[noreturn]] void exit_now(int code) override { throw ProcessEnded{code}; }
};

// Shared by reference with ScriptedInstance, so it must outlive the instance. In Rig it is
// declared before the facility, so it is built first and destroyed last.
struct Script {
  // What acquire returns; true makes this process the first instance.
  bool first = true;
  SendOutcome outcome = SendOutcome::Delivered;
  // Call names in the order they happened, used to check that acquire comes before listen or send.
  std::vector<std::string> calls;
  std::vector<HandoffMessage> sent;
  // Timeout passed to the last send; stays zero if send is never called.
  std::chrono::milliseconds timeout{0};
  // Set by listen; the tests call it to play an incoming message.
  platform::HandoffReceiver receiver;
};

class ScriptedInstance : public platform::SingleInstance {
 public:
  explicit ScriptedInstance(Script& script) : script_(script) {}
  bool acquire() override {
    script_.calls.push_back("acquire");
    return script_.first;
  }
  Status listen(platform::HandoffReceiver receiver) override {
    script_.calls.push_back("listen");
    script_.receiver = std::move(receiver);
    return {};
  }
  SendOutcome send(const HandoffMessage& message, std::chrono::milliseconds timeout) override {
    script_.calls.push_back("send");
    script_.sent.push_back(message);
    script_.timeout = timeout;
    return script_.outcome;
  }
  void release() override { script_.calls.push_back("release"); }
  // Fixed values, so the payload a later instance builds can be compared byte for byte, including
  // the non-ASCII file name.
  std::string current_directory() const override { return "/home/ana/docs"; }
  std::vector<std::string> command_line() const override { return {"/usr/bin/zunri", "--open", "ü.txt"}; }

 private:
  Script& script_;
};

struct Received {
  std::vector<std::string> arguments;
  std::string working_directory;
};

struct Rig {
  Script script;
  ExitCatchingPlatform fake;
  std::vector<Received> received;
  // Members are built in declaration order, so script and received exist before the facility takes
  // them; the callback appends each handoff it is given to received.
  SingleInstanceFacility facility{std::make_unique<ScriptedInstance>(script),
                                  [this](platform::Platform&, const std::vector<std::string>& arguments,
                                         const std::string& working_directory) {
                                    received.push_back({arguments, working_directory});
                                  }};
};

TEST(SingleInstanceFacility, IsNamedSingleInstance) {
  Rig rig;
  EXPECT_EQ(rig.facility.name(), "single-instance");
}

TEST(SingleInstanceFacility, FirstInstanceListensAndPassesHandoffsToTheCallback) {
  Rig rig;
  ASSERT_TRUE(rig.facility.initialize(rig.fake).ok());
  EXPECT_EQ(rig.script.calls, (std::vector<std::string>{"acquire", "listen"}));
  ASSERT_TRUE(rig.script.receiver);
  // For kind 1543 the payload splits at NUL: the first piece is the working directory and the rest
  // are arguments. For kind 1542 the directory is expected to end at '|', and the trailing NUL
  // adds no empty argument. Kind 7 is not passed on at all.
  rig.script.receiver({1543, "/work\0zunri\0--x"s});
  rig.script.receiver({1542, "/old|zunri\0"s});
  rig.script.receiver({7, "/ignored\0zunri"s});
  ASSERT_EQ(rig.received.size(), 2u);
  EXPECT_EQ(rig.received[0].working_directory, "/work");
  EXPECT_EQ(rig.received[0].arguments, (std::vector<std::string>{"zunri", "--x"}));
  EXPECT_EQ(rig.received[1].working_directory, "/old");
  EXPECT_EQ(rig.received[1].arguments, (std::vector<std::string>{"zunri"}));
  // on_exit must give up the lock, and it must be the last call made.
  rig.facility.on_exit(rig.fake);
  EXPECT_EQ(rig.script.calls.back(), "release");
}

TEST(SingleInstanceFacility, ReportsEachHandoffBeforeTheCallbackOnlyWhenAsked) {
  // Runs once without and once with reporting, which is the third constructor argument.
  for (const bool report : {false, true}) {
    SCOPED_TRACE(report);
    Script script;
    ExitCatchingPlatform fake;
    std::string reported_before_callback;
    SingleInstanceFacility facility{std::make_unique<ScriptedInstance>(script),
                                    [&](platform::Platform&, const std::vector<std::string>&, const std::string&) {
                                      // Takes what stderr received since capture began before the
                                      // first message, which is this handoff's report, then
                                      // restarts capture so that output after the callback lands
                                      // in after.
                                      reported_before_callback = ::testing::internal::GetCapturedStderr();
                                      ::testing::internal::CaptureStderr();
                                    },
                                    report};
    ASSERT_TRUE(facility.initialize(fake).ok());
    ::testing::internal::CaptureStderr();
    script.receiver({1543, "/work\0zunri\0--x"s});
    script.receiver({7, "/ignored\0zunri"s});  // not a handoff: neither reported nor passed on
    const std::string after = ::testing::internal::GetCapturedStderr();
    // With reporting the report is one JSON line, args before cwd; without it nothing is written.
    EXPECT_EQ(reported_before_callback,
              report ? "handoff: {\"args\":[\"zunri\",\"--x\"],\"cwd\":\"/work\"}\n" : "");
    // Nothing is written after the callback returns, and nothing for the ignored kind 7.
    EXPECT_EQ(after, "");
  }
}

TEST(SingleInstanceFacility, LaterInstanceHandsOverAndEndsWithZeroBeforeAnythingExists) {
  // A delivered handoff and one that gets no answer both end the process with code 0.
  for (SendOutcome outcome : {SendOutcome::Delivered, SendOutcome::NoAnswer}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    Rig rig;
    rig.script.first = false;
    rig.script.outcome = outcome;
    try {
      (void)rig.facility.initialize(rig.fake);
      ADD_FAILURE() << "the process should have ended";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.code, 0);
    }
    EXPECT_EQ(rig.script.calls, (std::vector<std::string>{"acquire", "send"}));
    ASSERT_EQ(rig.script.sent.size(), 1u);
    EXPECT_EQ(rig.script.sent[0].kind, 1543u);
    // The working directory, then each command-line argument, joined with NUL and with no NUL at
    // the end.
    EXPECT_EQ(rig.script.sent[0].payload, "/home/ana/docs\0/usr/bin/zunri\0--open\0ü.txt"s);
    EXPECT_EQ(rig.script.timeout, std::chrono::milliseconds(10000));
    // The handoff happens inside initialize, before anything has asked the platform for a window
    // or anything else.
    EXPECT_TRUE(rig.fake.log.empty());  // no window, tray or anything else was asked for
  }
}

TEST(SingleInstanceFacility, LaterInstanceWithNoReceiverRunsAsAnOrdinaryInstance) {
  Rig rig;
  rig.script.first = false;
  // NoReceiver means no first instance is listening, so this process goes on running: initialize
  // succeeds and listen is never called.
  rig.script.outcome = SendOutcome::NoReceiver;
  EXPECT_TRUE(rig.facility.initialize(rig.fake).ok());
  EXPECT_EQ(rig.script.calls, (std::vector<std::string>{"acquire", "send"}));
}

}  // namespace
}  // namespace zunri::persist
