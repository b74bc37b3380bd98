#include "update/update_service.h"

#include <filesystem>

#include "support/url.h"
#include "update/manifest.h"

namespace zunri::update {
namespace {

constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace

std::string package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::nsis:
      return "nsis";
    case PackageKind::msi:
      return "msi";
    case PackageKind::none:
      break;
  }
  return "unknown";
}

std::string encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : version) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x1F || byte >= 0x7F || byte == '+') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

Result<std::string> request_address(const std::string& endpoint, const std::string& current_version,
                                    const AppFacts& facts) {
  auto parsed = support::parse(endpoint);
  if (!parsed) return fail("invalid updater endpoint " + endpoint + ": " + parsed.error());
  std::string text = parsed->href();
  const std::string version = encode_version(current_version);
  const std::string kind = package_kind_name(facts.package_kind);
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(text, "%7B%7Btarget%7D%7D", facts.target);
  replace_all(text, "%7B%7Barch%7D%7D", facts.architecture);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", kind);
  replace_all(text, "{{current_version}}", version);
  replace_all(text, "{{target}}", facts.target);
  replace_all(text, "{{arch}}", facts.architecture);
  replace_all(text, "{{bundle_type}}", kind);
  auto again = support::parse(text);
  if (!again) return fail("invalid update request address " + text + ": " + again.error());
  return again->href();
}

std::vector<std::string> platform_key_candidates(const AppFacts& facts) {
  std::vector<std::string> keys;
  const std::string base = facts.target + "-" + facts.architecture;
  if (facts.package_kind != PackageKind::none)
    keys.push_back(base + "-" + package_kind_name(facts.package_kind));
  keys.push_back(base);
  return keys;
}

Result<UpdateService> make_update_service(UpdateSettings settings, AppFacts facts,
                                          std::function<void()> before_exit) {
  if (settings.endpoints.empty()) return fail("no updater endpoint is configured");
  auto current = support::parse_version(facts.current_version);
  if (!current) return fail("invalid current version " + facts.current_version + ": " + current.error());
  std::filesystem::path exe(facts.executable_path);
  if (facts.executable_path.empty() || !exe.has_parent_path()) {
    return fail("the running program's own path could not be determined");
  }
  return UpdateService(std::move(settings), std::move(facts), std::move(*current), std::move(before_exit));
}

Result<std::optional<AvailableUpdate>> UpdateService::check_for_update() const {
  const std::string current_text = current_.to_string();
  std::optional<std::string> last_error;
  std::optional<UpdateManifest> manifest;
  for (const auto& endpoint : settings_.endpoints) {
    auto address = request_address(endpoint, current_text, facts_);
    if (!address) return fail(address.error());
    auto response = http_get(*address, "application/json", settings_.headers, settings_.http);
    if (!response) {
      last_error = response.error();
      continue;
    }
    if (!is_success(response->status)) continue;
    if (response->status == 204) return std::optional<AvailableUpdate>();
    auto document = read_manifest_json(response->body);
    if (!document) return fail(document.error());
    auto interpreted = interpret_manifest(*document);
    if (!interpreted) {
      last_error = interpreted.error();
      continue;
    }
    last_error.reset();
    manifest = std::move(*interpreted);
    break;
  }
  if (!manifest) return fail(last_error ? *last_error : std::string(kNoValidRelease));

  bool offered = settings_.allow_downgrades ? manifest->version != current_
                                            : support::is_newer_release(manifest->version, current_);
  if (!offered) return std::optional<AvailableUpdate>();

  const PlatformEntry* entry = nullptr;
  if (!manifest->platforms) {
    entry = &*manifest->everywhere;
  } else {
    auto keys = platform_key_candidates(facts_);
    for (const auto& key : keys) {
      auto found = manifest->platforms->find(key);
      if (found != manifest->platforms->end()) {
        entry = &found->second;
        break;
      }
    }
    if (!entry) {
      std::string tried;
      for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
      return fail("the update manifest has no release file for this platform (keys tried: " + tried + ")");
    }
  }

  AvailableUpdate update;
  update.version = manifest->version.to_string();
  update.current_version = current_text;
  update.target = facts_.target;
  update.download_url = entry->url;
  update.signature = entry->signature;
  update.notes = manifest->notes;
  update.pub_date = manifest->pub_date;
  update.headers = settings_.headers;
  update.http = settings_.http;
  update.install_mode = settings_.install_mode;
  update.installer_args = settings_.installer_args;
  update.pubkey = settings_.pubkey;
  update.product_name = facts_.product_name;
  update.process_args = facts_.process_args;
  update.before_exit = before_exit_;
  return std::optional<AvailableUpdate>(std::move(update));
}

Result<std::string> download_package(const AvailableUpdate& update) {
  auto response = http_get(update.download_url, "application/octet-stream", update.headers, update.http);
  if (!response) return fail(response.error());
  if (!is_success(response->status)) {
    return fail("Download request failed with status: " + status_text(response->status));
  }
  return std::move(response->body);
}

}  // namespace zunri::update
