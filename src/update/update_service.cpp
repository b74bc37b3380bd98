/*
 * Builds the request address for each endpoint, asks the endpoints in order until one gives an
 * interpretable manifest, and downloads a chosen release's bytes. make_update_service checks the
 * facts once and keeps the parsed version, so each check_for_update reuses it. request_address
 * fills the placeholders with the encoded version and the platform facts. download_package is
 * separate from the service and takes its headers and HTTP options from the install settings.
 */
#include "update/update_service.h"

#include <filesystem>

#include "support/url.h"
#include "update/manifest.h"
#include "update/release_choice.h"

namespace zunri::update {
namespace {

constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes past the inserted text, so a replacement that contains `from` is not
  // scanned again: replacing "a" with "aa" in "a" finds a match at 0, the text becomes "aa", and
  // the next search starts at 2 and finds nothing.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Any 2xx counts, including 204, which check_for_update treats as "no update".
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
    // Only controls, DEL, bytes from 0x80 up and '+' are escaped, each as two uppercase hex
    // digits: "1.0.0+build" becomes "1.0.0%2Bbuild" ('+' is 0x2B, so 0x2B >> 4 gives '2' and 0x2B
    // & 0xF gives 'B').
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
                                    const PlatformFacts& platform) {
  auto parsed = support::parse(endpoint);
  if (!parsed) return fail("invalid updater endpoint " + endpoint + ": " + parsed.error());
  // Each placeholder is looked for in both forms, %7B%7B…%7D%7D and literal {{…}}, because the
  // re-serialized href may hold either one.
  std::string text = parsed->href();
  const std::string version = encode_version(current_version);
  const std::string kind = package_kind_name(platform.package_kind);
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(text, "%7B%7Btarget%7D%7D", platform.target);
  replace_all(text, "%7B%7Barch%7D%7D", platform.architecture);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", kind);
  replace_all(text, "{{current_version}}", version);
  replace_all(text, "{{target}}", platform.target);
  replace_all(text, "{{arch}}", platform.architecture);
  replace_all(text, "{{bundle_type}}", kind);
  // The address is parsed again, so a substituted value that makes it invalid fails here, before
  // any request is sent.
  auto again = support::parse(text);
  if (!again) return fail("invalid update request address " + text + ": " + again.error());
  return again->href();
}

Result<UpdateService> make_update_service(UpdateSettings settings, AppFacts facts) {
  if (settings.endpoints.empty()) return fail("no updater endpoint is configured");
  auto current = support::parse_version(facts.current_version);
  if (!current) return fail("invalid current version " + facts.current_version + ": " + current.error());
  std::filesystem::path exe(facts.executable_path);
  // The path is only checked here; the service keeps just the settings, the platform facts and the
  // parsed version.
  if (facts.executable_path.empty() || !exe.has_parent_path()) {
    return fail("the running program's own path could not be determined");
  }
  return UpdateService(std::move(settings), std::move(facts.platform), std::move(*current));
}

Result<std::optional<AvailableUpdate>> UpdateService::check_for_update() const {
  const std::string current_text = current_.to_string();
  std::optional<std::string> last_error;
  std::optional<UpdateManifest> manifest;
  // An address error fails the whole check at once. A transfer error or an uninterpretable
  // manifest is remembered and the next endpoint is tried. Unreadable JSON fails at once.
  for (const auto& endpoint : settings_.endpoints) {
    auto address = request_address(endpoint, current_text, platform_);
    if (!address) return fail(address.error());
    auto response = http_get(*address, "application/json", settings_.headers, settings_.http);
    if (!response) {
      last_error = response.error();
      continue;
    }
    // A non-2xx status moves on to the next endpoint and leaves last_error as it was.
    if (!is_success(response->status)) continue;
    if (response->status == 204) return std::optional<AvailableUpdate>();
    auto document = read_manifest_json(response->body);
    if (!document) return fail(document.error());
    auto interpreted = interpret_manifest(*document);
    if (!interpreted) {
      last_error = interpreted.error();
      continue;
    }
    // A later success clears an earlier endpoint's error.
    last_error.reset();
    manifest = std::move(*interpreted);
    break;
  }
  // If the first endpoint times out and the second answers 404, the timeout's error is reported.
  // If every endpoint answers non-2xx, kNoValidRelease is reported.
  if (!manifest) return fail(last_error ? *last_error : std::string(kNoValidRelease));
  return choose_release(*manifest, current_, platform_, settings_.allow_downgrades);
}

Result<std::string> download_package(const AvailableUpdate& update, const InstallSettings& settings) {
  auto response = http_get(update.download_url, "application/octet-stream", settings.headers, settings.http);
  if (!response) return fail(response.error());
  // Only a 2xx status returns the body; the body of a failed status is dropped.
  if (!is_success(response->status)) {
    return fail("Download request failed with status: " + status_text(response->status));
  }
  return std::move(response->body);
}

}  // namespace zunri::update
