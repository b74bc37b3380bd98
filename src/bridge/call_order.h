#pragma once
// "The list is replaced whole": some commands carry a window's whole state (the buddy's
// rectangle list, its visibility), so the last call a document made must be the one in
// force, whichever order the engine delivers concurrent calls in and whichever road (custom
// protocol, or the message channel after a resend) each call takes. The page's transport
// numbers its calls; a call older than one already applied is answered without running.

#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zunri::bridge {

// Where a call stands among its document's calls: the document (its time origin, in
// microseconds, so a later document of the same window counts as newer) and the call's
// number in it (from 1).
struct CallSequence {
  uint64_t document = 0;
  uint64_t number = 0;
  friend auto operator<=>(const CallSequence&, const CallSequence&) = default;
};

// "<document>-<number>", both decimal; nullopt for anything else.
std::optional<CallSequence> parse_call_sequence(std::string_view text);

// Whether each call of `command` carries its window's whole state for that command.
bool replaces_whole_state(std::string_view command);

class CallOrder {
 public:
  // True when a call of the same command and window that the page made later has already
  // been applied: this one must not run. Calls without a sequence, and commands that do not
  // replace a whole state, are never stale.
  bool stale(std::string_view window_label, std::string_view command,
             std::optional<CallSequence> sequence) const;
  // The call succeeded: older calls of its command and window are stale from now on. A call
  // that failed is not recorded, so an older valid call arriving after it still applies, as
  // it would have in order.
  void applied(std::string_view window_label, std::string_view command, std::optional<CallSequence> sequence);

 private:
  mutable std::mutex mutex_;  // guards latest_; calls come from the UI thread, fuzzers from any
  std::map<std::pair<std::string, std::string>, CallSequence> latest_;
};

}  // namespace zunri::bridge
