#include "bridge/call_order.h"

#include <charconv>

namespace zunri::bridge {
namespace {

std::optional<uint64_t> decimal(std::string_view text) {
  uint64_t value = 0;
  if (text.empty() || text.size() > 20) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<CallSequence> parse_call_sequence(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto document = decimal(text.substr(0, dash));
  auto number = decimal(text.substr(dash + 1));
  if (!document || !number) return std::nullopt;
  return CallSequence{*document, *number};
}

bool replaces_whole_state(std::string_view command) {
  return command == "buddy_hitbox" || command == "buddy_show";
}

bool CallOrder::stale(std::string_view window_label, std::string_view command,
                      std::optional<CallSequence> sequence) const {
  if (!sequence || !replaces_whole_state(command)) return false;
  std::lock_guard lock(mutex_);
  auto it = latest_.find({std::string(window_label), std::string(command)});
  return it != latest_.end() && *sequence <= it->second;
}

void CallOrder::applied(std::string_view window_label, std::string_view command,
                        std::optional<CallSequence> sequence) {
  if (!sequence || !replaces_whole_state(command)) return;
  std::lock_guard lock(mutex_);
  auto [it, first] = latest_.try_emplace({std::string(window_label), std::string(command)}, *sequence);
  if (!first && it->second < *sequence) it->second = *sequence;
}

}  // namespace zunri::bridge
