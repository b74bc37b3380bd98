/*
 * Picks out and removes leftover staging folders. is_staging_folder_name checks a name from both
 * ends: the product and a dash at the front, six letters or digits at the back, the -updater-
 * marker before them, and a version in between. is_leftover_staging_folder adds the system facts
 * and the age rule. remove_leftover_staging_folders applies that rule to each entry
 * staging_cleanup_os lists, skips any folder still in use, and reports the names it removed.
 */
#include "update/staging_cleanup.h"

#include "update/staging_cleanup_os.h"

namespace zunri::update {
namespace {

constexpr std::string_view kMarker = "-updater-";

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters a version text (Semantic Versioning, canonical) is made of.
bool is_version_character(char c) {
  return is_letter_or_digit(c) || c == '.' || c == '-' || c == '+';
}

}  // namespace

bool is_staging_folder_name(std::string_view name, std::string_view product) {
  // The shortest accepted name is the product, a dash, one version character, the marker and six
  // characters. For example, product app needs at least 3+1+1+9+6 = 20 characters, as in
  // app-1-updater-abc123.
  if (product.empty() || name.size() < product.size() + 1 + 1 + kMarker.size() + 6) return false;
  if (name.substr(0, product.size()) != product || name[product.size()] != '-') return false;
  const std::string_view suffix = name.substr(name.size() - 6);
  for (char c : suffix)
    if (!is_letter_or_digit(c)) return false;
  const std::string_view rest = name.substr(0, name.size() - 6);
  if (rest.substr(rest.size() - kMarker.size()) != kMarker) return false;
  const std::string_view version =
      rest.substr(product.size() + 1, rest.size() - kMarker.size() - product.size() - 1);
  // The version must start with a digit, so a name such as "app--updater-abc123" is not taken.
  if (version.empty() || !(version[0] >= '0' && version[0] <= '9')) return false;
  for (char c : version)
    if (!is_version_character(c)) return false;
  return true;
}

bool is_leftover_staging_folder(const TempEntry& entry, std::string_view product,
                                std::chrono::system_clock::time_point now) {
  return is_staging_folder_name(entry.name, product) && entry.plain_folder && entry.ours &&
         entry.modified <= now - kStagingFolderMinimumAge;
}

std::vector<std::string> remove_leftover_staging_folders(const std::string& temp_dir,
                                                         std::string_view product,
                                                         std::chrono::system_clock::time_point now) {
  std::vector<std::string> removed;
  for (const TempEntry& entry : staging_cleanup_os::list_entries(temp_dir)) {
    if (!is_leftover_staging_folder(entry, product, now)) continue;
    const std::string path = temp_dir + "/" + entry.name;
    if (staging_cleanup_os::in_use(path)) continue;
    if (staging_cleanup_os::remove_tree(path)) removed.push_back(entry.name);
  }
  return removed;
}

}  // namespace zunri::update
