/*
 * Reads the process's own arguments and program path from the Linux /proc entries for the current
 * process. On other systems both functions return empty values.
 */
#include "platform/process_info.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zunri::platform {

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
#if defined(__linux__)
  // NUL-separated, exactly as the process received them.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // If the file cannot be opened, the string is empty and no arguments are returned.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    // Each argument ends with a NUL, so "a\0bc\0" gives "a" then "bc". A last part with no NUL
    // after it still counts as an argument.
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
#endif
  return arguments;
}

std::string executable_path() {
#if defined(__linux__)
  std::error_code error;
  // The link names the running program's file. Any error, such as no /proc, gives the empty
  // string.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return path.string();
#endif
  return {};
}

}  // namespace zunri::platform
