/*
 * Parses the introspection XML, looks up the named interface in it and registers it on the
 * connection. Any GError text is gathered into a single failure message. An id of 0 after any step
 * is what marks failure.
 */
#include "platform/gtk/dbus_export.h"

#include <string>

namespace zunri::platform::gtk {

Result<guint> export_dbus_interface(GDBusConnection* connection, const char* path, const char* xml,
                                    const char* interface_name, const GDBusInterfaceVTable* vtable,
                                    gpointer user_data) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
  GDBusInterfaceInfo* info = node ? g_dbus_node_info_lookup_interface(node, interface_name) : nullptr;
  // Each step runs only when the previous one produced something, so error holds at most one
  // GError.
  guint id =
      info ? g_dbus_connection_register_object(connection, path, info, vtable, user_data, nullptr, &error)
           : 0;
  std::string message = std::string("cannot export ") + interface_name + " at " + path;
  if (error) message += std::string(": ") + error->message;
  g_clear_error(&error);
  if (node) g_dbus_node_info_unref(node);  // a registration keeps its own reference
  if (id == 0) return fail(message);
  return id;
}

}  // namespace zunri::platform::gtk
