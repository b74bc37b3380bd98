/*
 * Decides which release file a manifest offers this program, with no input or output.
 * platform_key_candidates builds the lookup keys, most specific first. choose_release first
 * applies the version rule, then finds this platform's entry (or the manifest's single
 * "everywhere" entry) and copies its URL and signature, with the manifest's notes and date, into
 * an AvailableUpdate.
 */
#include "update/release_choice.h"

namespace zunri::update {

std::vector<std::string> platform_key_candidates(const PlatformFacts& platform) {
  std::vector<std::string> keys;
  // For example, target linux and architecture x86_64 give the base linux-x86_64. With a package
  // kind, that base plus a dash and the kind's name is tried first, and the plain base comes after
  // it.
  const std::string base = platform.target + "-" + platform.architecture;
  if (platform.package_kind != PackageKind::none)
    keys.push_back(base + "-" + package_kind_name(platform.package_kind));
  keys.push_back(base);
  return keys;
}

Result<std::optional<AvailableUpdate>> choose_release(const UpdateManifest& manifest,
                                                      const support::Version& current,
                                                      const PlatformFacts& platform, bool allow_downgrades) {
  // With downgrades allowed, any different version is offered, an older one included. Otherwise
  // only a version that is_newer_release ranks above the running one is offered.
  bool offered =
      allow_downgrades ? manifest.version != current : support::is_newer_release(manifest.version, current);
  if (!offered) return std::optional<AvailableUpdate>();

  const PlatformEntry* entry = nullptr;
  if (!manifest.platforms) {
    // (A manifest read by interpret_manifest has one or the other.)
    if (!manifest.everywhere) return fail("the update manifest has no release file");
    entry = &*manifest.everywhere;
  } else {
    auto keys = platform_key_candidates(platform);
    for (const auto& key : keys) {
      auto found = manifest.platforms->find(key);
      if (found != manifest.platforms->end()) {
        entry = &found->second;
        break;
      }
    }
    if (!entry) {
      std::string tried;
      // Joins the keys with ", " (for example "linux-x86_64-kind, linux-x86_64") so the error
      // shows exactly what was looked up.
      for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
      return fail("the update manifest has no release file for this platform (keys tried: " + tried + ")");
    }
  }

  AvailableUpdate update;
  update.version = manifest.version.to_string();
  update.current_version = current.to_string();
  update.target = platform.target;
  update.download_url = entry->url;
  update.signature = entry->signature;
  update.notes = manifest.notes;
  update.pub_date = manifest.pub_date;
  return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace zunri::update
