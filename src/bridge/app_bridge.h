#pragma once
// The bridge over an application: its permission data, command handler, facilities and the
// built-in page. Call once the application is built, before the event loop creates windows.

#include "app/application.h"
#include "support/result.h"

namespace zunri::bridge {

Status install_app_bridge(app::Application& application);

}  // namespace zunri::bridge
