/*
 * Publishes the tray icon as a StatusNotifierItem object on a D-Bus connection. `create` picks a
 * bus name, builds the icon pixmaps once, creates the menu object, exports the interface and only
 * then asks for the name, so a host that sees the name can read the item at once. GDBus calls the
 * static `on_method` and `on_get_property` with the item as user data; they turn host calls into
 * click events and answer property reads from the options and the cached pixmaps. The destructor
 * releases these resources in the reverse order.
 */
#include "platform/gtk/sni_item.h"

#include <unistd.h>

#include <cstring>

#include "platform/gtk/dbus_export.h"
#include "platform/gtk/sni_pixmap.h"

namespace zunri::platform::gtk {
namespace {

// Must match the interface name in kIntrospection, or the export finds no interface to register.
constexpr char kInterface[] = "org.kde.StatusNotifierItem";

// Every property declared here is answered by on_get_property, and all of them are read-only,
// which is why the vtable has no setter.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// The element type must be given because an empty array has no element to infer it from; each call
// returns a new floating value that the caller's reply consumes.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Takes its own reference on the connection, which the destructor drops; options_ is only a
// reference, so the caller's TrayOptions must outlive the item.
SniItem::SniItem(GDBusConnection* connection, const TrayOptions& options, Hooks hooks)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), options_(options), hooks_(std::move(hooks)) {}

Result<std::unique_ptr<SniItem>> SniItem::create(GDBusConnection* connection, const TrayOptions& options,
                                                 Hooks hooks) {
  // The name tells items of one process apart; hosts only require it to be unique on the bus.
  static int items_made = 0;
  std::unique_ptr<SniItem> item(new SniItem(connection, options, std::move(hooks)));
  // The counter is static, so it counts items across the process, starting at 1: the second item
  // of process 4242 is named org.kde.StatusNotifierItem-4242-2.
  item->bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++items_made);
  // ref_sink turns the floating array into one strong reference owned by the item; property reads
  // take extra references and the destructor drops this one.
  item->pixmaps_ = g_variant_ref_sink(sni_icon_pixmaps(options.with_default_icon));

  auto menu = DbusMenu::create(connection, kSniMenuPath, options);
  // Returning here destroys the item; registration_ and name_owner_ are still zero, so the
  // destructor skips them.
  if (!menu) return fail(menu.error());
  item->menu_ = std::move(menu).value();

  // Static because GDBus keeps this pointer for as long as the object stays registered.
  static const GDBusInterfaceVTable vtable = {&SniItem::on_method, &SniItem::on_get_property, nullptr, {}};
  auto registration =
      export_dbus_interface(connection, kSniItemPath, kIntrospection, kInterface, &vtable, item.get());
  if (!registration) return fail(registration.error());
  item->registration_ = registration.value();

  // Exported before the name is owned: a host that sees the name can read the item at once.
  item->name_owner_ = g_bus_own_name_on_connection(
      connection, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        // The item pointer stays valid for these callbacks because the destructor gives up the
        // name before anything else is freed.
        auto* self = static_cast<SniItem*>(data);
        if (self->hooks_.on_name) self->hooks_.on_name(true);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<SniItem*>(data);
        // With DO_NOT_QUEUE a name that is already taken is refused at once rather than queued,
        // and the refusal arrives here as false.
        if (self->hooks_.on_name) self->hooks_.on_name(false);
      },
      item.get(), nullptr);
  return item;
}

// Unowning the name and unregistering the object come first, so hosts stop reaching the item
// before its menu and pixmaps go; the connection is released last because the earlier steps use
// it.
SniItem::~SniItem() {
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  menu_.reset();
  if (pixmaps_) g_variant_unref(pixmaps_);
  g_object_unref(connection_);
}

// A press and a release, as a tray icon under the pointer reports them.
void SniItem::report_click(MouseButton button) const {
  if (!options_.on_event) return;
  // The copy keeps the same callable alive for both calls, even if the first call replaces
  // options_.on_event.
  auto handler = options_.on_event;
  handler({TrayEventKind::Click, button, ButtonState::Down});
  handler({TrayEventKind::Click, button, ButtonState::Up});
}

void SniItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  const std::string name = method;
  gint32 x = 0;
  gint32 y = 0;
  // Scroll's (is) parameters do not match, so x and y stay 0 for it.
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ii)"))) g_variant_get(parameters, "(ii)", &x, &y);
  // Answer first (the answer takes the parameters with it): what a click does may end the loop,
  // and hosts wait for the answer.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Activate maps to Left, SecondaryActivate to Middle and ContextMenu to Right; any other method
  // is answered and ignored.
  if (name == "Activate") {
    self->report_click(MouseButton::Left);
  } else if (name == "SecondaryActivate") {
    self->report_click(MouseButton::Middle);
  } else if (name == "ContextMenu") {
    self->report_click(MouseButton::Right);
    // The click goes out first, then the hook receives the screen point the host supplied.
    if (self->hooks_.on_context_menu) self->hooks_.on_context_menu(x, y);
  }
  // Scroll: the tray has no use for it.
}

GVariant* SniItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  const auto& options = self->options_;
  if (std::strcmp(property, "Category") == 0) return g_variant_new_string("ApplicationStatus");
  if (std::strcmp(property, "Id") == 0) return g_variant_new_string(options.id.c_str());
  if (std::strcmp(property, "Title") == 0) return g_variant_new_string(options.tooltip.c_str());
  if (std::strcmp(property, "Status") == 0) return g_variant_new_string("Active");
  if (std::strcmp(property, "WindowId") == 0) return g_variant_new_int32(0);
  // GDBus takes ownership of the returned value, so an extra reference is handed out and pixmaps_
  // keeps its own.
  if (std::strcmp(property, "IconPixmap") == 0) return g_variant_ref(self->pixmaps_);
  if (std::strcmp(property, "IconThemePath") == 0 || std::strcmp(property, "IconName") == 0 ||
      std::strcmp(property, "OverlayIconName") == 0 || std::strcmp(property, "AttentionIconName") == 0 ||
      std::strcmp(property, "AttentionMovieName") == 0) {
    // With every name empty, IconPixmap is the only icon the item offers.
    return g_variant_new_string("");
  }
  if (std::strcmp(property, "OverlayIconPixmap") == 0 || std::strcmp(property, "AttentionIconPixmap") == 0) {
    return no_pixmaps();
  }
  if (std::strcmp(property, "ToolTip") == 0) {
    // The tuple is icon name, icon pixmaps, title and description; `@` takes the floating empty
    // array from no_pixmaps, and the tooltip text goes in as the title.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), options.tooltip.c_str(), "");
  }
  // Hosts open the menu on a right click and report a left click as Activate.
  if (std::strcmp(property, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
  if (std::strcmp(property, "Menu") == 0) return g_variant_new_object_path(kSniMenuPath);
  // Any name outside the list above is answered with UnknownProperty and a null value.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace zunri::platform::gtk
