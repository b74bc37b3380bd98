#pragma once
// The tray icon as a StatusNotifierItem: the `org.kde.StatusNotifierItem` object at
// /StatusNotifierItem and its `com.canonical.dbusmenu` menu, under the bus name
// `org.kde.StatusNotifierItem-<pid>-<n>`. The host draws the icon and the menu; `Activate`
// (the primary, left click) is reported as a left click's press and release, so the click rule
// above the platform treats it like a left click on any other tray icon. The item does not
// register itself with a watcher: the chooser does (tray_chooser.h). Private to the Linux
// backend; UI thread only.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/dbus_menu.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::platform::gtk {

inline constexpr char kSniItemPath[] = "/StatusNotifierItem";
inline constexpr char kSniMenuPath[] = "/MenuBar";

class SniItem {
 public:
  struct Hooks {
    // The host asks the item to show its menu itself, at a point of the screen.
    std::function<void(int x, int y)> on_context_menu;
    // The bus name was acquired (true) or lost or refused (false).
    std::function<void(bool owned)> on_name;
  };

  // Exports the item and its menu on `connection` and asks for the bus name. `options` must
  // outlive the item.
  static Result<std::unique_ptr<SniItem>> create(GDBusConnection* connection, const TrayOptions& options,
                                                 Hooks hooks);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  const std::string& bus_name() const { return bus_name_; }

 private:
  SniItem(GDBusConnection* connection, const TrayOptions& options, Hooks hooks);
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self);
  void report_click(MouseButton button) const;

  GDBusConnection* connection_;
  const TrayOptions& options_;
  Hooks hooks_;
  std::string bus_name_;
  GVariant* pixmaps_ = nullptr;  // the icon, built once
  std::unique_ptr<DbusMenu> menu_;
  guint registration_ = 0;
  guint name_owner_ = 0;
};

}  // namespace zunri::platform::gtk
