/*
 * Decides at start-up whether this process is the first instance. The first instance keeps the
 * lock and listens; a later one sends its directory and command line and exits. receive is the
 * listener's entry point, and report_handoff echoes each decoded handoff when report_handoffs_ is
 * set.
 */
#include "persist/single_instance_facility.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace zunri::persist {

SingleInstanceFacility::SingleInstanceFacility(std::unique_ptr<platform::SingleInstance> instance,
                                               SecondLaunchCallback callback, bool report_handoffs)
    : instance_(std::move(instance)), callback_(std::move(callback)), report_handoffs_(report_handoffs) {}

SingleInstanceFacility::SingleInstanceFacility(std::string identifier, SecondLaunchCallback callback,
                                               bool report_handoffs)
    : identifier_(std::move(identifier)), callback_(std::move(callback)), report_handoffs_(report_handoffs) {}

Status SingleInstanceFacility::initialize(platform::Platform& platform) {
  // An instance given to the constructor is used as is; otherwise one is made from identifier_ on
  // the first initialize.
  if (!instance_) instance_ = platform::make_single_instance(identifier_);
  if (instance_->acquire()) {
    // Without a receiver this instance still runs; later launches then run on their own.
    (void)instance_->listen(
        [this, &platform](const platform::HandoffMessage& message) { receive(platform, message); });
    return {};
  }
  const std::string payload = encode_handoff(instance_->current_directory(), instance_->command_line());
  const auto outcome = instance_->send({kHandoffFormat, payload}, kHandoffTimeout);
  if (outcome == platform::SendOutcome::NoReceiver) return {};  // an ordinary, separate instance
  // Handed over (or the running instance did not answer in time): this process is done.
  platform.exit_now(0);
  return {};  // not reached
}

void SingleInstanceFacility::on_exit(platform::Platform&) {
  // instance_ is still null when initialize never ran, so there is nothing to release.
  if (instance_) instance_->release();
}

void SingleInstanceFacility::receive(platform::Platform& platform, const platform::HandoffMessage& message) {
  auto handoff = decode_handoff(message.kind, message.payload);
  // Message kinds other than the two handoff formats are dropped here, before any reporting or
  // callback.
  if (!handoff) return;
  if (report_handoffs_) report_handoff(handoff->arguments, handoff->working_directory);
  if (callback_) callback_(platform, handoff->arguments, handoff->working_directory);
}

void report_handoff(const std::vector<std::string>& arguments, const std::string& working_directory) {
  const nlohmann::json line = {{"cwd", working_directory}, {"args", arguments}};
  // dump(-1) gives one compact line, and the replace handler writes invalid UTF-8 as U+FFFD
  // instead of throwing.
  const std::string text =
      "handoff: " + line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fputs(text.c_str(), stderr);
  // Flushed at once so the line reaches the reader even if the process ends soon after.
  std::fflush(stderr);
}

}  // namespace zunri::persist
