// The tray: a StatusNotifierItem where the desktop has a watcher with a host, the XEmbed icon
// otherwise (tray_chooser.h decides, and switches as panels come and go).

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {

Status GtkPlatform::create_tray(const TrayOptions& options) {
  auto tray = TrayChooser::create(options);
  if (!tray) return fail(tray.error());
  trays_.push_back(std::move(tray).value());
  return {};
}

}  // namespace zunri::platform::gtk
