/*
 * Tests parse_call_sequence on "document-number" texts, and CallOrder's rule that the last call
 * sent for a window and command stays in force. The second test replays scripted arrivals through
 * play, which asks stale before each call. It records the call with applied only when the call ran
 * and succeeded. So a call that ran but failed leaves CallOrder unchanged.
 */
#include "bridge/call_order.h"

#include <gtest/gtest.h>

namespace zunri::bridge {
namespace {

// Only two unsigned decimal numbers joined by one hyphen parse. The document part may reach the
// uint64 maximum 18446744073709551615, and one more is refused. An empty half, a sign, a space, a
// second hyphen or a letter also gives nullopt.
TEST(CallOrder, ParsesDocumentAndNumber) {
  struct Case {
    const char* text;
    std::optional<CallSequence> parsed;
  } cases[] = {
      {"1734480000000000-1", CallSequence{1734480000000000, 1}},
      {"0-0", CallSequence{0, 0}},
      {"18446744073709551615-2", CallSequence{18446744073709551615ULL, 2}},
      {"18446744073709551616-2", std::nullopt},
      {"12", std::nullopt},
      {"-3", std::nullopt},
      {"3-", std::nullopt},
      {"3-4-5", std::nullopt},
      {" 3-4", std::nullopt},
      {"3-+4", std::nullopt},
      {"a-1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_call_sequence(c.text), c.parsed);
  }
}

// Each step: a call arrives (window, command, sequence, whether it succeeds); whether it ran.
struct Step {
  const char* window;
  const char* command;
  // nullopt stands for a call that carries no sequence; such a call runs and is never recorded.
  std::optional<CallSequence> sequence;
  bool succeeds;
  // The expected outcome: true when stale must say the call is not stale.
  bool runs;
};

// Each scenario gets its own CallOrder, so no state carries over between cases.
void play(const std::vector<Step>& steps) {
  CallOrder order;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const bool runs = !order.stale(s.window, s.command, s.sequence);
    EXPECT_EQ(runs, s.runs);
    // Recording only calls that ran and succeeded is what lets an older call run after a newer one
    // failed, as in the fourth case.
    if (runs && s.succeeds) order.applied(s.window, s.command, s.sequence);
  }
}

TEST(CallOrder, TheLastCallSentIsTheOneInForce) {
  // n(3) is {100, 3} and n(1, 50) is {50, 1}: the document defaults to 100.
  auto n = [](uint64_t number, uint64_t document = 100) { return CallSequence{document, number}; };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"in order, every call runs",
       {{"buddy", "buddy_hitbox", n(1), true, true},
        {"buddy", "buddy_hitbox", n(2), true, true},
        {"buddy", "buddy_hitbox", n(3), true, true}}},
      {"last first: the older calls arriving after it do not run",
       {{"buddy", "buddy_hitbox", n(3), true, true},
        {"buddy", "buddy_hitbox", n(1), true, false},
        {"buddy", "buddy_hitbox", n(2), true, false}}},
      {"the same call twice (a resend) runs once",
       {{"buddy", "buddy_show", n(5), true, true}, {"buddy", "buddy_show", n(5), true, false}}},
      {"a failed newer call leaves an older valid one to apply, as in order",
       {{"buddy", "buddy_hitbox", n(2), false, true}, {"buddy", "buddy_hitbox", n(1), true, true}}},
      {"commands and windows are ordered apart",
       {{"buddy", "buddy_hitbox", n(9), true, true},
        {"buddy", "buddy_show", n(2), true, true},
        {"main", "buddy_hitbox", n(1, 50), true, true},
        {"buddy", "buddy_hitbox", n(3), true, false}}},
      {"a later document of the window starts over; the old one's calls are stale",
       {{"buddy", "buddy_hitbox", n(40, 100), true, true},
        {"buddy", "buddy_hitbox", n(1, 200), true, true},
        {"buddy", "buddy_hitbox", n(41, 100), true, false}}},
      {"calls without a sequence always run and change nothing",
       {{"buddy", "buddy_hitbox", n(3), true, true},
        {"buddy", "buddy_hitbox", std::nullopt, true, true},
        {"buddy", "buddy_hitbox", n(2), true, false}}},
      {"other commands are never held back",
       {{"buddy", "open_main", n(3), true, true}, {"buddy", "open_main", n(1), true, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
  }
}

}  // namespace
}  // namespace zunri::bridge
