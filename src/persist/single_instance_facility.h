#pragma once
// The single-instance facility ("single-instance"), registered first: while the application
// is built, a later launch hands its working directory and command line to the running
// instance and ends with exit code 0 before any window, tray icon, thread or file of the
// shell exists. The running instance calls the second-launch callback for each handoff.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/facility.h"
#include "persist/handoff_payload.h"
#include "platform/platform.h"
#include "platform/single_instance.h"

namespace zunri::persist {

// Runs on the UI thread with the later launch's arguments and working directory.
using SecondLaunchCallback = std::function<void(platform::Platform&, const std::vector<std::string>& arguments,
                                                const std::string& working_directory)>;

inline constexpr std::chrono::milliseconds kHandoffTimeout{10000};

class SingleInstanceFacility : public app::Facility {
 public:
  // With `report_handoffs` (test builds), each handoff is also reported (report_handoff) before
  // the callback runs.
  SingleInstanceFacility(std::unique_ptr<platform::SingleInstance> instance, SecondLaunchCallback callback,
                         bool report_handoffs = false);
  // The operating system's implementation for `identifier`, made when the facility initializes.
  SingleInstanceFacility(std::string identifier, SecondLaunchCallback callback, bool report_handoffs);

  std::string_view name() const override { return "single-instance"; }
  // First instance: keeps the lock and starts receiving. Later instance: hands over and
  // ends the process with code 0, unless no running instance receives (then it carries on
  // as an ordinary instance).
  Status initialize(platform::Platform& platform) override;
  // Gives the lock back at the end of a normal run.
  void on_exit(platform::Platform& platform) override;

  // What the receiver does with one message: a handoff goes to the callback; any other
  // message value is ignored.
  void receive(platform::Platform& platform, const platform::HandoffMessage& message);

 private:
  std::unique_ptr<platform::SingleInstance> instance_;
  std::string identifier_;  // used when instance_ is not given
  SecondLaunchCallback callback_;
  bool report_handoffs_ = false;
};

// Test builds only: writes one line "handoff: {"cwd": ..., "args": [...]}" (JSON) to standard
// error for each handoff, so end-to-end tests can see what arrived at the callback.
void report_handoff(const std::vector<std::string>& arguments, const std::string& working_directory);

}  // namespace zunri::persist
