/*
 * Wires the bridge to an application: permission checks, its command handler, facility lookup, the
 * service origin as the only call origin, built-in assets, and the facilities' page scripts in
 * registration order.
 */
#include "bridge/app_bridge.h"

#include "app/app_context.h"
#include "app/builtin_assets.h"
#include "bridge/bridge.h"
#include "bridge/invoke_key.h"

namespace zunri::bridge {

Status install_app_bridge(app::Application& application) {
  if (!application.context()) return fail("the bridge needs the application context");
  auto key = make_invoke_key(application.platform());
  if (!key) return fail(key.error());

  BridgeSettings settings;
  settings.invoke_key = std::move(*key);
  // These lambdas hold raw pointers to the application and its context, which must outlive the
  // bridge. Only check's success is passed on; the matching entries are dropped.
  const app::Permissions* permissions = &application.context()->permissions;
  settings.targets.permitted = [permissions](std::string_view command, const app::Caller& caller) {
    return permissions->check(command, caller).ok();
  };
  settings.targets.commands = application.command_handler();
  app::Application* app = &application;
  settings.targets.facility = [app](std::string_view name) { return app->facility(name); };
  settings.call_origins = {application.context()->config.service_origin};
  settings.assets = [](std::string_view name) { return app::find_builtin_asset(name); };
  for (const auto& facility : application.facilities()) {
    for (auto& script : facility->page_scripts()) settings.facility_scripts.push_back(std::move(script));
  }
  return install_bridge(application.platform(), std::move(settings));
}

}  // namespace zunri::bridge
