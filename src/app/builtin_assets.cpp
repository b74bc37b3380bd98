/*
 * Both lookups return the one embedded page; any key other than "index.html" finds nothing.
 */
#include "app/builtin_assets.h"

#include "app_inputs.h"

namespace zunri::app {

std::string_view builtin_index_html() { return embedded::kIndexHtml; }

std::optional<std::string_view> find_builtin_asset(std::string_view key) {
  if (key == "index.html") return embedded::kIndexHtml;
  return std::nullopt;
}

}  // namespace zunri::app
