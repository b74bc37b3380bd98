#pragma once
// The shell's own assets, served by the local asset endpoint on the shell's own origin.
// There is exactly one: the built-in page "index.html", a forwarder to the web app made for
// this build's service origin.

#include <optional>
#include <string_view>

namespace zunri::app {

std::string_view builtin_index_html();

// The asset stored under `key` ("index.html"), if any. Keys have no leading '/'.
std::optional<std::string_view> find_builtin_asset(std::string_view key);

}  // namespace zunri::app
