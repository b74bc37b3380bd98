#pragma once
// How the shell was asked to start. The one switch, `--background`, is what the sign-in
// start (the Windows `Run` value, the XDG autostart entry) passes: everything starts as usual
// (tray, both pages, page events) but the main window stays hidden until the user opens it.

#include <string>
#include <string_view>
#include <vector>

namespace zunri::desktop {

inline constexpr std::string_view kBackgroundSwitch = "--background";

struct StartOptions {
  bool background = false;  // the main window starts hidden
};

// `arguments` as a process or a handoff carries them: the program path first (never read as a
// switch), then the arguments. The switch is recognised wherever it stands, written exactly so;
// every other argument is left alone.
StartOptions read_start_options(const std::vector<std::string>& arguments);

// What the running instance does for a later launch with `arguments`: a launch with the
// background switch (a sign-in start that finds the shell already running) leaves the main
// window as it is; any other brings it forward.
bool later_launch_shows_main_window(const std::vector<std::string>& arguments);

}  // namespace zunri::desktop
