#pragma once
// The operating system's part of "one instance per user session": a per-user lock that marks
// the first instance, and a receiver in the first instance that a later launch hands its
// launch over to. Windows: a named mutex, a top-level message window found by class and
// title, and WM_COPYDATA. Linux: an exclusive lock on a file and a Unix-domain socket in the
// per-user runtime folder, carrying the same message value and payload.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zunri::platform {

// The three names derived from the application identifier.
struct SingleInstanceNames {
  std::string window_class;  // "<identifier>-sic"
  std::string window_title;  // "<identifier>-siw"
  std::string mutex;         // "<identifier>-sim"
};
inline SingleInstanceNames single_instance_names(std::string_view identifier) {
  const std::string id(identifier);
  return {id + "-sic", id + "-siw", id + "-sim"};
}

// One handoff: the message value (dwData) and the payload bytes (a null payload is empty).
struct HandoffMessage {
  uint64_t kind = 0;
  std::string payload;
};

// Runs on the UI thread for every message the first instance receives.
using HandoffReceiver = std::function<void(const HandoffMessage&)>;

enum class SendOutcome {
  NoReceiver,  // no first instance is listening: carry on as an ordinary instance
  Delivered,   // the first instance answered
  NoAnswer,    // sent, but no answer came in time (or the connection broke)
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;

  // Takes the per-user lock. True when this process is the first instance, which includes
  // the case where the lock cannot be created at all. The lock is held until `release`.
  virtual bool acquire() = 0;
  // First instance: starts receiving handoffs. Messages are delivered on the UI thread once
  // the event loop runs.
  virtual Status listen(HandoffReceiver receiver) = 0;
  // Later instance: sends one message to the first instance and waits at most `timeout`
  // for its answer.
  virtual SendOutcome send(const HandoffMessage& message, std::chrono::milliseconds timeout) = 0;
  // Stops receiving and gives the lock back; safe to call more than once.
  virtual void release() = 0;

  // What a later launch hands over: the working directory (empty when it cannot be read)
  // and the command line, the program as invoked first.
  virtual std::string current_directory() const = 0;
  virtual std::vector<std::string> command_line() const = 0;
};

// The operating system's implementation for `identifier`.
std::unique_ptr<SingleInstance> make_single_instance(std::string_view identifier);

}  // namespace zunri::platform
