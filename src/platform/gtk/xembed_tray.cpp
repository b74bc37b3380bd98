// GtkStatusIcon is deprecated, but unlike indicator icons it reports left clicks with their
// button and state, and no replacement does for XEmbed hosts.

#include "platform/gtk/xembed_tray.h"

#include <string>

#include "platform/gtk/gtk_backend.h"

// Shows the tray icon in an XEmbed tray through a GtkStatusIcon, with deprecation warnings
// suppressed for the whole file. `create` builds the hidden icon and an optional popup menu whose
// items report their id through `on_menu`. It also connects press and release handlers that turn
// GDK button events into TrayEvents for `on_event`. The handlers and the menu bindings both read
// the caller's TrayOptions through a reference, so those options must outlive the tray. The
// destructor disconnects the handlers before it drops the icon.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace zunri::platform::gtk {
namespace {

// Maps GDK button numbers 2 and 3 to Middle and Right; 1 and any other number, say 8 from a side
// button, report Left.
MouseButton button_of(guint button) {
  switch (button) {
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return MouseButton::Left;
  }
}

// One per menu item, owned by its activate handler and deleted by the destroy notify given with
// it.
struct MenuItemBinding {
  const TrayOptions* options;
  std::string id;
};

void on_item(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<MenuItemBinding*>(data);
  if (binding->options->on_menu) {
    auto handler = binding->options->on_menu;
    handler(binding->id);
  }
}

}  // namespace

Result<std::unique_ptr<XembedTray>> XembedTray::create(const TrayOptions& options) {
  std::unique_ptr<XembedTray> tray(new XembedTray(options));
  tray->icon_ = gtk_status_icon_new();
  if (!tray->icon_) return fail("cannot create the tray icon");
  GtkStatusIcon* icon = tray->icon_;
  gtk_status_icon_set_visible(icon, FALSE);
  if (options.with_default_icon) {
    // The status icon takes its own reference to the pixbuf, so the one returned here is released.
    if (GdkPixbuf* pixbuf = default_icon()) {
      gtk_status_icon_set_from_pixbuf(icon, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  gtk_status_icon_set_name(icon, options.id.c_str());
  gtk_status_icon_set_title(icon, options.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(icon, options.tooltip.c_str());
  if (!options.menu.empty()) {
    tray->menu_ = gtk_menu_new();
    // The new menu starts floating; sinking it makes this tray its owner until the destructor's
    // unref.
    g_object_ref_sink(tray->menu_);
    for (const auto& item : options.menu) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      auto* binding = new MenuItemBinding{&options, item.id};
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(on_item), binding,
          [](gpointer data, GClosure*) { delete static_cast<MenuItemBinding*>(data); }, GConnectFlags{});
      gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
      gtk_widget_show(widget);
    }
  }
  g_signal_connect(icon, "button-press-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
                     const auto& tray_options = static_cast<XembedTray*>(data)->options_;
                     if (!tray_options.on_event) return FALSE;
                     auto handler = tray_options.on_event;
                     // A double click arrives as press, release, press, 2-button press, release,
                     // so the handler sees Click Down, Click Up, Click Down, DoubleClick Down,
                     // Click Up; triple presses add nothing.
                     if (event->type == GDK_BUTTON_PRESS) {
                       handler({TrayEventKind::Click, button_of(event->button), ButtonState::Down});
                     } else if (event->type == GDK_2BUTTON_PRESS) {
                       handler({TrayEventKind::DoubleClick, button_of(event->button), ButtonState::Down});
                     }
                     return FALSE;
                   }),
                   tray.get());
  g_signal_connect(icon, "button-release-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<XembedTray*>(data);
                     if (self->options_.on_event) {
                       auto handler = self->options_.on_event;
                       handler({TrayEventKind::Click, button_of(event->button), ButtonState::Up});
                     }
                     // The menu opens when the right button is released over the icon.
                     if (event->button == 3 && self->menu_) {
                       gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), reinterpret_cast<GdkEvent*>(event));
                     }
                     return FALSE;
                   }),
                   tray.get());
  return tray;
}

XembedTray::~XembedTray() {
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (icon_) {
    // Disconnected before the unref so that no handler runs with a pointer to this destroyed tray.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }
}

void XembedTray::set_visible(bool visible) {
  gtk_status_icon_set_visible(icon_, visible ? TRUE : FALSE);
}

bool XembedTray::embedded() const {
  return gtk_status_icon_is_embedded(icon_);
}

void XembedTray::popup_menu(int x, int y) {
  if (!menu_) return;
  GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (!root || !seat) return;
  // No button event of ours led here: the menu hangs from the point in root coordinates, and
  // a right-button release of the pointer stands in for the event it grabs the pointer for.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_RELEASE);
  // The event keeps this reference to the root window, and gdk_event_free releases it.
  trigger->button.window = GDK_WINDOW(g_object_ref(root));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = 3;
  trigger->button.x_root = x;
  trigger->button.y_root = y;
  gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  const GdkRectangle at{x, y, 1, 1};
  // The 1x1 rectangle at (x, y) and north-west gravities on both sides put the menu's top-left
  // corner at that point.
  gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

}  // namespace zunri::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
