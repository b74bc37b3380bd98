#pragma once
// The local asset endpoint: serves the built-in page on the shell's own origin.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zunri::bridge {

// The built-in asset stored under `name` ("index.html"), or std::nullopt.
using AssetLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// The asset key for a request URL: path without query and fragment, percent-decoded, one
// trailing "/" dropped; empty means "index.html", otherwise one leading "/" is dropped.
std::string asset_key(std::string_view url);

// A Content-Type from the file name, or from the content when the name says nothing.
std::string detect_content_type(std::string_view name, std::string_view content);

// Tries key, key + ".html", key + "/index.html", "index.html"; status 500 with
// "asset not found: <key>" when none exists.
platform::ProtocolResponse serve_asset(std::string_view url, const AssetLookup& assets);

}  // namespace zunri::bridge
