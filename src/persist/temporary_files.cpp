/*
 * Names the temporary files of an atomic save and reads the writing process's id back out of such
 * a name. remove_stale_temporary_files lists the target's folder and keeps only names that parse
 * as this target's temporary files. It removes those whose process is neither this one nor still
 * running.
 */
#include "persist/temporary_files.h"

#include <charconv>

#include "persist/temporary_files_os.h"

namespace zunri::persist {
namespace {

constexpr std::string_view kSuffix = ".tmp";

bool all_digits(std::string_view text) {
  // Empty text and any sign fail, so "-" or "+5" cannot pass as a number.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The folder and the file name of a path, by either separator (Windows takes both).
std::pair<std::string, std::string> split_path(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  // A bare name lives in the current folder, and "/x" keeps "/" as its folder. "a/b/x" gives
  // "a/b", without the trailing separator.
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::string temporary_file_name(std::string_view target_name, uint32_t process_id, unsigned counter) {
  return std::string(target_name) + "." + std::to_string(process_id) + "-" + std::to_string(counter) +
         std::string(kSuffix);
}

std::optional<uint32_t> temporary_file_owner(std::string_view target_name, std::string_view candidate) {
  // The candidate must be longer than the name plus a dot plus the suffix, so the middle part is
  // never empty.
  if (target_name.empty() || candidate.size() <= target_name.size() + 1 + kSuffix.size()) return std::nullopt;
  if (candidate.substr(0, target_name.size()) != target_name || candidate[target_name.size()] != '.')
    return std::nullopt;
  if (candidate.substr(candidate.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  const std::string_view middle =
      candidate.substr(target_name.size() + 1, candidate.size() - target_name.size() - 1 - kSuffix.size());
  const auto dash = middle.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid_text = middle.substr(0, dash);
  if (!all_digits(pid_text) || !all_digits(middle.substr(dash + 1))) return std::nullopt;
  uint32_t pid = 0;
  // Example: for target state.json, "state.json.4242-0.tmp" leaves middle "4242-0" and owner 4242.
  // An id that overflows 32 bits, or is 0, gives nothing.
  const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc() || end != pid_text.data() + pid_text.size() || pid == 0) return std::nullopt;
  return pid;
}

void remove_stale_temporary_files(const std::string& path) {
  const auto [folder, target_name] = split_path(path);
  const uint32_t own = temporary_files_os::current_process_id();
  for (const std::string& name : temporary_files_os::file_names(folder)) {
    const auto owner = temporary_file_owner(target_name, name);
    if (!owner || *owner == own || temporary_files_os::process_is_running(*owner)) continue;
    temporary_files_os::remove_file(folder, name);
  }
}

}  // namespace zunri::persist
