/*
 * Reads the background switch from a launch's arguments, and from it decides how the running
 * instance answers a later launch.
 */
#include "desktop/start_options.h"

#include <algorithm>

namespace zunri::desktop {

StartOptions read_start_options(const std::vector<std::string>& arguments) {
  StartOptions options;
  // The search starts at index 1, so the program path is skipped. An empty list, or one holding
  // only the path, keeps the default.
  if (arguments.size() > 1) {
    options.background =
        std::find(arguments.begin() + 1, arguments.end(), kBackgroundSwitch) != arguments.end();
  }
  return options;
}

bool later_launch_shows_main_window(const std::vector<std::string>& arguments) {
  return !read_start_options(arguments).background;
}

}  // namespace zunri::desktop
