#include "app/app_context.h"

#include <utility>

#include "app/builtin_assets.h"
#include "app_inputs.h"

namespace zunri::app {

AppInputs compiled_app_inputs() {
  return AppInputs{embedded::kAppJson, embedded::kPermissionsJson, builtin_index_html(), compiled_build_settings()};
}

Result<AppContext> build_app_context() { return build_app_context(compiled_app_inputs()); }

Result<AppContext> build_app_context(const AppInputs& inputs) {
  auto config = parse_config(inputs.app_json, inputs.settings);
  if (!config) return Error{config.error()};
  // The page is made for the origin at build time; make sure it leads where the windows go.
  const std::string link = "href=\"" + config->web_app_url + "\"";
  if (inputs.index_html.find(link) == std::string_view::npos)
    return fail("configuration: the built-in page does not link to the web app `" + config->web_app_url + "`");
  auto permissions = Permissions::resolve(inputs.permissions_json, config->service_origin);
  if (!permissions) return Error{permissions.error()};
  return AppContext{std::move(*config), std::move(*permissions)};
}

}  // namespace zunri::app
