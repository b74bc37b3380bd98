#pragma once
// The tray menu as a `com.canonical.dbusmenu` object, which StatusNotifierItem hosts draw
// themselves: a root (id 0) with one standard item per menu entry (ids 1..n, in order). A
// "clicked" event on an item calls the tray's menu handler with the entry's id. The menu
// never changes, so its layout revision stays 1. Private to the Linux backend; UI thread only.

#include <gio/gio.h>

#include <memory>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::platform::gtk {

class DbusMenu {
 public:
  // Exports the menu at `path` on `connection`. `options` must outlive the menu.
  static Result<std::unique_ptr<DbusMenu>> create(GDBusConnection* connection, const char* path,
                                                  const TrayOptions& options);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

 private:
  DbusMenu(GDBusConnection* connection, const TrayOptions& options);
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);

  // The item's properties, all of them or those named in `names` (empty: all).
  GVariant* item_properties(int id, GVariant* names) const;
  GVariant* layout(int id, int depth, GVariant* names) const;
  bool known(int id) const;
  void clicked(int id);

  GDBusConnection* connection_;
  const TrayOptions& options_;
  guint registration_ = 0;
};

}  // namespace zunri::platform::gtk
