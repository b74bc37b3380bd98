/*
 * Reads an update manifest in two passes and turns it into an UpdateManifest. read_manifest_json
 * first streams the body through DuplicateKeyScanner, which follows the nesting as a stack of
 * frames and records repeated listed keys. It then parses the body again into a JSON value; a
 * failure in either pass means the body is not JSON. interpret_manifest first rejects a recorded
 * duplicate. It then checks the version (or name), notes and pub_date, and either the platforms
 * map or the top-level url and signature. Every url becomes a serialized absolute URL.
 */
#include "update/manifest.h"

#include <set>
#include <vector>

#include "support/rfc3339.h"
#include "support/url.h"

namespace zunri::update {
namespace {

using nlohmann::json;

// Walks the body once as SAX events and notes the first listed key that occurs twice in
// the manifest object or in one platform entry. (The JSON value itself keeps the last
// occurrence, so the duplicate has to be caught while reading.)
class DuplicateKeyScanner : public nlohmann::json_sax<json> {
 public:
  // Holds the first duplicate key, spelled as it appears in the body. So a "name" that follows a
  // "version" is reported as `name`, because both count as "version".
  std::optional<std::string> duplicate;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  // The outermost object is the manifest, the object under its "platforms" key is the platform
  // map, and each object directly in that map is an entry. Anything else is "other" and none of
  // its keys are listed, including objects inside arrays, since an array frame has the role other.
  bool start_object(std::size_t) override {
    Role role = Role::other;
    if (frames_.empty()) {
      role = Role::manifest;
    } else if (frames_.back().role == Role::manifest && frames_.back().key == "platforms") {
      role = Role::platforms;
    } else if (frames_.back().role == Role::platforms) {
      role = Role::entry;
    }
    // Each object gets its own set of seen keys, so the same key in two different platform entries
    // is not a duplicate.
    frames_.push_back({role, true, {}, {}});
    return true;
  }
  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    // The key is remembered so that the next start_object can tell whether it opens the value of
    // "platforms".
    frame.key = name;
    std::string listed;
    if (frame.role == Role::manifest) {
      if (name == "version" || name == "name")
        listed = "version";
      else if (name == "notes" || name == "pub_date" || name == "platforms" || name == "url" ||
               name == "signature")
        listed = name;
    } else if (frame.role == Role::entry) {
      if (name == "url" || name == "signature") listed = name;
    }
    if (!listed.empty() && !frame.seen.insert(listed).second && !duplicate) duplicate = name;
    return true;
  }
  bool end_object() override { return end(); }
  bool start_array(std::size_t) override {
    frames_.push_back({Role::other, false, {}, {}});
    return true;
  }
  bool end_array() override { return end(); }
  // Returning false stops sax_parse, which then reports failure to read_manifest_json.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Role { manifest, platforms, entry, other };
  struct Frame {
    Role role;
    bool is_object;
    std::string key;
    std::set<std::string> seen;
  };
  std::vector<Frame> frames_;

  bool value() { return true; }
  // Objects and arrays both push a frame and both pop one here, so the stack depth always matches
  // the current nesting.
  bool end() {
    frames_.pop_back();
    return true;
  }
};

// A missing key and a null value both give an empty optional; any other value that is not a string
// is an error.
Result<std::optional<std::string>> optional_string(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(std::string("invalid type for \"") + name + "\": expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

// Returns href() of the parsed URL; text the parser rejects fails with `where` named in the
// message.
Result<std::string> absolute_url(const std::string& text, const char* where) {
  auto url = support::parse(text);
  if (!url) return fail(std::string("invalid \"url\" in ") + where + ": " + url.error());
  return url->href();
}

// Both fields are type-checked before the URL is parsed. So when the url is a string but invalid
// and the signature is missing, the missing signature is reported.
Result<PlatformEntry> read_entry(const json& url, const json& signature, const char* where) {
  if (!url.is_string()) return fail(std::string("invalid or missing \"url\" in ") + where);
  if (!signature.is_string()) return fail(std::string("invalid or missing \"signature\" in ") + where);
  auto href = absolute_url(url.get<std::string>(), where);
  if (!href) return fail(href.error());
  return PlatformEntry{*href, signature.get<std::string>()};
}

}  // namespace

Result<ManifestDocument> read_manifest_json(std::string_view body) {
  DuplicateKeyScanner scanner;
  // This pass only scans and keeps no value, so a second parse builds the value. With exceptions
  // turned off, a bad body becomes a discarded value instead of an exception.
  if (!json::sax_parse(body.begin(), body.end(), &scanner, json::input_format_t::json, /*strict=*/true)) {
    return fail("the update manifest is not JSON");
  }
  ManifestDocument document;
  document.value = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (document.value.is_discarded()) return fail("the update manifest is not JSON");
  document.duplicate_key = scanner.duplicate;
  return document;
}

Result<UpdateManifest> interpret_manifest(const ManifestDocument& document) {
  if (document.duplicate_key)
    return fail("invalid update manifest: duplicate field `" + *document.duplicate_key + "`");
  const json& value = document.value;
  if (!value.is_object()) return fail("invalid update manifest: expected an object");

  UpdateManifest manifest;
  auto version_it = value.find("version");
  // When both keys are present "version" is used; "name" is read only when "version" is absent.
  if (version_it == value.end()) version_it = value.find("name");
  if (version_it == value.end()) return fail("invalid update manifest: missing field `version`");
  if (!version_it->is_string()) return fail("invalid update manifest: `version` is not a string");
  auto version = support::parse_version(support::strip_leading_v(version_it->get_ref<const std::string&>()));
  if (!version) return fail("invalid update manifest: bad `version`: " + version.error());
  manifest.version = *version;

  auto notes = optional_string(value, "notes");
  if (!notes) return fail("invalid update manifest: " + notes.error());
  manifest.notes = *notes;
  auto pub_date = optional_string(value, "pub_date");
  if (!pub_date) return fail("invalid update manifest: " + pub_date.error());
  if (*pub_date && !support::is_rfc3339_date_time(**pub_date)) {
    return fail("invalid update manifest: `pub_date` is not an RFC 3339 date-time: " + **pub_date);
  }
  manifest.pub_date = *pub_date;

  auto platforms_it = value.find("platforms");
  // A null "platforms" counts as absent, and the top-level url and signature are read instead.
  if (platforms_it != value.end() && !platforms_it->is_null()) {
    if (!platforms_it->is_object()) return fail("invalid update manifest: `platforms` is not an object");
    std::map<std::string, PlatformEntry> platforms;
    for (const auto& [key, entry] : platforms_it->items()) {
      if (!entry.is_object()) return fail("invalid update manifest: platform `" + key + "` is not an object");
      // A missing field is passed on as a null JSON value, which read_entry rejects with its
      // "invalid or missing" message.
      static const json kMissing;
      auto url = entry.find("url");
      auto signature = entry.find("signature");
      auto read =
          read_entry(url == entry.end() ? kMissing : *url, signature == entry.end() ? kMissing : *signature,
                     ("platform `" + key + "`").c_str());
      if (!read) return fail("invalid update manifest: " + read.error());
      platforms[key] = *read;
    }
    manifest.platforms = std::move(platforms);
  } else {
    static const json kMissing;
    auto url = value.find("url");
    auto signature = value.find("signature");
    auto read = read_entry(url == value.end() ? kMissing : *url,
                           signature == value.end() ? kMissing : *signature, "the manifest");
    if (!read) return fail("invalid update manifest: " + read.error());
    manifest.everywhere = *read;
  }
  return manifest;
}

}  // namespace zunri::update
