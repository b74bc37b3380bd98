#pragma once
// What a process can read about itself: the arguments it was started with and the path of
// its own program file. Implemented by the operating-system library (posix/ here).

#include <string>
#include <vector>

namespace zunri::platform {

// The program path first, then each argument as the process received it.
std::vector<std::string> process_arguments();
// Empty when it cannot be determined.
std::string executable_path();

}  // namespace zunri::platform
