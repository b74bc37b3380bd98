#pragma once
// Behaviours users of the real WebView2 runtime report and the documentation does not promise.
// The stand-in keeps the documented behaviour unless the environment variable
// ZUNRI_WEBVIEW2_STANDIN_SWITCHES names some of these, comma-separated, so that the shell's
// tests can run once as documented and once under each reported behaviour.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunri_standin {

enum class Switch {
  preflight,     // an OPTIONS preflight before each cross-origin POST with custom headers
  dropped_body,  // after a preflight, the POST arrives with no content
  reorder,       // concurrent requests are delivered out of order
  unresponsive,  // renderer-unresponsive is reported again every few seconds while hung
  browser_exit,  // a browser exit raises ProcessFailed and BrowserProcessExited in either order
  activation,    // IsVisible false -> true activates the parent window
};

// The switch a name stands for ("dropped_body", ...); nullopt for an unknown name.
std::optional<Switch> switch_named(std::string_view name);
std::string_view switch_name(Switch which);

// Whether the variable asks for `which`. A name the stand-in does not know ends the process
// with a message: a misspelt switch must not quietly test the documented behaviour.
bool switch_on(Switch which);
// The names in force, for the runtime's state.
std::vector<std::string> switches_on();

}  // namespace zunri_standin
