/*
 * Serves a tray menu over D-Bus with the com.canonical.dbusmenu interface, built from the flat
 * list in TrayOptions. Id 0 is the root, and ids 1..n map to menu entries at index id-1; known()
 * checks each incoming id against that range. on_method dispatches on the method name to layout
 * and item_properties, which build floating GVariants. Click events go to clicked(), which passes
 * the entry's own id to on_menu. The object holds a reference to the connection and its
 * registration id, and it unregisters in the destructor.
 */
#include "platform/gtk/dbus_menu.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/gtk/dbus_export.h"

namespace zunri::platform::gtk {
namespace {

constexpr char kInterface[] = "com.canonical.dbusmenu";

constexpr char kIntrospection[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// Returned with every GetLayout; AboutToShow likewise never asks the host to refresh.
constexpr guint32 kRevision = 1;

// Hosts read a single underscore as a mnemonic mark; a doubled one is a literal underscore.
std::string escape_mnemonics(const std::string& label) {
  // Example: "a_b" becomes "a__b".
  std::string escaped;
  for (char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

bool wanted(GVariant* names, const char* name) {
  // A null or empty name list asks for every property; otherwise `name` must appear in it.
  if (!names || g_variant_n_children(names) == 0) return true;
  GVariantIter iter;
  const char* each = nullptr;
  g_variant_iter_init(&iter, names);
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (std::strcmp(each, name) == 0) return true;
  }
  return false;
}

void return_unknown_id(GDBusMethodInvocation* invocation, int id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item %d", id);
}

}  // namespace

// Takes its own reference to the connection, which the destructor releases.
DbusMenu::DbusMenu(GDBusConnection* connection, const TrayOptions& options)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), options_(options) {}

Result<std::unique_ptr<DbusMenu>> DbusMenu::create(GDBusConnection* connection, const char* path,
                                                   const TrayOptions& options) {
  // The object exists before registration because its address is the user_data for every callback.
  // If the export fails, the unique_ptr destroys it with registration_ still 0, so the destructor
  // skips unregistering.
  std::unique_ptr<DbusMenu> menu(new DbusMenu(connection, options));
  // No set_property handler: every property of the interface is read-only.
  static const GDBusInterfaceVTable vtable = {&DbusMenu::on_method, &DbusMenu::on_get_property, nullptr, {}};
  auto registration =
      export_dbus_interface(connection, path, kIntrospection, kInterface, &vtable, menu.get());
  if (!registration) return fail(registration.error());
  menu->registration_ = registration.value();
  return menu;
}

DbusMenu::~DbusMenu() {
  // A registration_ of 0 means the export never succeeded.
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

bool DbusMenu::known(int id) const {
  // With three entries, ids 0..3 are known, while -1 and 4 are not.
  return id >= 0 && static_cast<size_t>(id) <= options_.menu.size();
}

GVariant* DbusMenu::item_properties(int id, GVariant* names) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // The root carries only children-display, telling the host that it opens a submenu.
  if (id == 0) {
    if (wanted(names, "children-display")) {
      g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&builder);
  }
  // Every caller passes an id already within 0..size, so id-1 indexes a real entry here.
  const auto& item = options_.menu[static_cast<size_t>(id) - 1];
  // Every entry is reported as a standard, enabled and visible item.
  if (wanted(names, "type"))
    g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("standard"));
  if (wanted(names, "label")) {
    g_variant_builder_add(&builder, "{sv}", "label",
                          g_variant_new_string(escape_mnemonics(item.label).c_str()));
  }
  if (wanted(names, "enabled"))
    g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(TRUE));
  if (wanted(names, "visible"))
    g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&builder);
}

// depth -1: the whole tree below `id`; 0: the item alone; n: n levels of children.
GVariant* DbusMenu::layout(int id, int depth, GVariant* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children. GetLayout(0, 1) lists each entry with depth 0 and no children, and
  // -1 is passed down unchanged so the whole tree comes back.
  if (id == 0 && depth != 0) {
    for (size_t i = 1; i <= options_.menu.size(); ++i) {
      g_variant_builder_add(&children, "v",
                            layout(static_cast<int>(i), depth < 0 ? depth : depth - 1, names));
    }
  }
  // The @ conversions consume the floating properties and children, and the result is floating in
  // turn, ready for the caller's g_variant_new.
  return g_variant_new("(i@a{sv}@av)", id, item_properties(id, names), g_variant_builder_end(&children));
}

void DbusMenu::clicked(int id) {
  // Id 0 is the root, not a clickable entry.
  if (id < 1 || !known(id) || !options_.on_menu) return;
  // The handler runs from a local copy, so the call does not go through options_ while it
  // executes.
  auto handler = options_.on_menu;
  handler(options_.menu[static_cast<size_t>(id) - 1].id);
}

void DbusMenu::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  if (std::strcmp(method, "GetLayout") == 0) {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    // @as hands back a reference to the name list, released after the reply.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    if (self->known(parent)) {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", kRevision, self->layout(parent, depth, names)));
    } else {
      return_unknown_id(invocation, parent);
    }
    g_variant_unref(names);
  } else if (std::strcmp(method, "GetGroupProperties") == 0) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    // No ids asks for every item; ids the menu does not have are left out.
    if (g_variant_n_children(ids) == 0) {
      // No ids: the reply holds the root and every entry, ids 0..size.
      for (size_t id = 0; id <= self->options_.menu.size(); ++id) {
        g_variant_builder_add(&builder, "(i@a{sv})", static_cast<gint32>(id),
                              self->item_properties(static_cast<int>(id), names));
      }
    } else {
      GVariantIter iter;
      gint32 id = 0;
      g_variant_iter_init(&iter, ids);
      while (g_variant_iter_next(&iter, "i", &id)) {
        if (self->known(id))
          g_variant_builder_add(&builder, "(i@a{sv})", id, self->item_properties(id, names));
      }
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
    g_variant_unref(ids);
    g_variant_unref(names);
  } else if (std::strcmp(method, "GetProperty") == 0) {
    gint32 id = 0;
    const char* name = nullptr;
    // &s borrows the string from `parameters`, which stays valid for this whole call.
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariant* value = nullptr;
    if (self->known(id)) {
      // item_properties returns a floating value; ref_sink takes ownership so the unref below
      // frees it. lookup_value gives a new reference, or null when the item has no such property.
      GVariant* properties = g_variant_ref_sink(self->item_properties(id, nullptr));
      value = g_variant_lookup_value(properties, name, nullptr);
      g_variant_unref(properties);
    }
    if (value) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, name);
    }
  } else if (std::strcmp(method, "Event") == 0) {
    gint32 id = 0;
    const char* event = nullptr;
    // The null targets skip the event data and timestamp.
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    const bool is_click = std::strcmp(event, "clicked") == 0;
    // An unknown id gets an error. A known id with an event other than "clicked" is acknowledged
    // and ignored.
    if (!self->known(id)) {
      return_unknown_id(invocation, id);
      return;
    }
    // Answer first: the handler may end the loop (quit).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (is_click) self->clicked(id);
  } else if (std::strcmp(method, "EventGroup") == 0) {
    GVariantIter* events = nullptr;
    // Without @, "a(isvu)" yields a heap GVariantIter, freed once the loop ends.
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::vector<int> clicks;
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!self->known(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::strcmp(event, "clicked") == 0) {
        clicks.push_back(id);
      }
    }
    g_variant_iter_free(events);
    // The reply goes out before any handler runs, as with Event. The clicks then run in the order
    // sent.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    for (int click : clicks) self->clicked(click);
  } else if (std::strcmp(method, "AboutToShow") == 0) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (self->known(id)) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else {
      return_unknown_id(invocation, id);
    }
  } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (!self->known(id)) g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(ids);
    // updatesNeeded is always empty; only the unknown ids are reported.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_builder_end(&errors)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError** error, gpointer) {
  if (std::strcmp(property, "Version") == 0) return g_variant_new_uint32(3);
  if (std::strcmp(property, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (std::strcmp(property, "Status") == 0) return g_variant_new_string("normal");
  // An empty list: there is no extra folder for icon themes.
  if (std::strcmp(property, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  // Any other property name is answered with UNKNOWN_PROPERTY and no value.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace zunri::platform::gtk
