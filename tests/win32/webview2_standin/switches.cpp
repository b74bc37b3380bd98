/*
 * Reads the comma-separated switch names from ZUNRI_WEBVIEW2_STANDIN_SWITCHES once, on the first
 * query, and answers whether a switch is on. One fixed table maps names to switches in both
 * directions, so switch_named and switch_name stay inverse to each other. An unknown name stops
 * the process before any switch is answered.
 */
#include "switches.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zunri_standin {
namespace {

// This table is the only source for both lookups, so a Switch missing from it reads back as "?"
// and cannot be asked for by name.
constexpr std::array<std::pair<Switch, std::string_view>, 6> kNames{{
    {Switch::preflight, "preflight"},
    {Switch::dropped_body, "dropped_body"},
    {Switch::reorder, "reorder"},
    {Switch::unresponsive, "unresponsive"},
    {Switch::browser_exit, "browser_exit"},
    {Switch::activation, "activation"},
}};

// Read once: the variable does not change while the process runs.
const std::vector<Switch>& asked() {
  // The function-local static is built on the first call only. Parsing "reorder,,preflight," gives
  // reorder then preflight, because empty pieces are skipped. Duplicates are kept, and switches_on
  // lists them twice.
  static const std::vector<Switch> list = [] {
    std::vector<Switch> found;
    const char* text = std::getenv("ZUNRI_WEBVIEW2_STANDIN_SWITCHES");
    std::string_view rest = text ? text : "";
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string_view name = rest.substr(0, comma);
      // When no comma remains, rest becomes empty, so the loop ends after this last name.
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (name.empty()) continue;
      const auto which = switch_named(name);
      if (!which) {
        std::fprintf(stderr, "stand-in runtime: unknown switch \"%.*s\"\n", static_cast<int>(name.size()),
                     name.data());
        std::fflush(stderr);
        // The process ends here, so a misspelt name can never fall back to testing the documented
        // behaviour.
        ExitProcess(3);
      }
      found.push_back(*which);
    }
    return found;
  }();
  return list;
}

}  // namespace

std::optional<Switch> switch_named(std::string_view name) {
  for (const auto& [which, text] : kNames)
    if (text == name) return which;
  return std::nullopt;
}

std::string_view switch_name(Switch which) {
  for (const auto& [known, text] : kNames)
    if (known == which) return text;
  return "?";
}

bool switch_on(Switch which) {
  for (const Switch on : asked())
    if (on == which) return true;
  return false;
}

std::vector<std::string> switches_on() {
  std::vector<std::string> names;
  for (const Switch on : asked()) names.emplace_back(switch_name(on));
  return names;
}

}  // namespace zunri_standin
