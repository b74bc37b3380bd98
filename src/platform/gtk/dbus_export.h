#pragma once
// Exporting one D-Bus interface of ours on a connection. Private to the Linux backend.

#include <gio/gio.h>

#include "support/result.h"

namespace zunri::platform::gtk {

// Exports the interface `interface_name`, described by the introspection `xml`, at `path`;
// calls go to `vtable` with `user_data`. The registration id (for
// g_dbus_connection_unregister_object), or why it failed.
Result<guint> export_dbus_interface(GDBusConnection* connection, const char* path, const char* xml,
                                    const char* interface_name, const GDBusInterfaceVTable* vtable,
                                    gpointer user_data);

}  // namespace zunri::platform::gtk
