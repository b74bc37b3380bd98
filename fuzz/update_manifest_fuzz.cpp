// Manifest interpretation: any body is read as JSON (duplicate listed keys noted) and
// interpreted without crashing; an accepted manifest has a version that prints and parses
// back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/semver.h"
#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto document = zunri::update::read_manifest_json(body);
  if (!document) return 0;
  auto manifest = zunri::update::interpret_manifest(*document);
  if (!manifest) return 0;
  auto again = zunri::support::parse_version(manifest->version.to_string());
  if (!again || !(*again == manifest->version)) std::abort();
  if (!manifest->platforms && !manifest->everywhere) std::abort();
  return 0;
}
