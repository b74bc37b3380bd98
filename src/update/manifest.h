#pragma once
// The update manifest an endpoint answers with: reading the body as JSON (noting listed
// keys that occur twice) and interpreting it.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"
#include "support/semver.h"

namespace zunri::update {

struct PlatformEntry {
  std::string url;  // absolute URL, serialized
  std::string signature;
};

struct UpdateManifest {
  support::Version version;  // leading "v"s removed
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // an RFC 3339 date-time
  // Present (and not null): the release file per platform key; the top-level url and
  // signature are then ignored.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> everywhere;  // the top-level url and signature otherwise
};

// A manifest body read as JSON. `duplicate_key` names a listed key that occurs twice in
// the manifest object or in one platform entry ("name" counts as "version").
struct ManifestDocument {
  nlohmann::json value;
  std::optional<std::string> duplicate_key;
};

// Fails when the body is not JSON at all (which ends a check at once).
Result<ManifestDocument> read_manifest_json(std::string_view body);

// Fails when the document is not a valid manifest (missing or mistyped key, bad version,
// bad date, duplicate key).
Result<UpdateManifest> interpret_manifest(const ManifestDocument& document);

}  // namespace zunri::update
