// The tray icon: an XEmbed status icon, which (unlike indicator icons) reports left clicks
// with their button and state. GTK marks it deprecated; no replacement reports clicks.

#include "platform/gtk/gtk_backend.h"


G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace zunri::platform::gtk {
namespace {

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

gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<TrayEntry*>(data);
  if (!tray->options.on_event) return FALSE;
  auto handler = tray->options.on_event;
  if (event->type == GDK_BUTTON_PRESS) {
    handler({TrayEventKind::Click, button_of(event->button), ButtonState::Down});
  } else if (event->type == GDK_2BUTTON_PRESS) {
    handler({TrayEventKind::DoubleClick, button_of(event->button), ButtonState::Down});
  }
  return FALSE;
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<TrayEntry*>(data);
  if (tray->options.on_event) {
    auto handler = tray->options.on_event;
    handler({TrayEventKind::Click, button_of(event->button), ButtonState::Up});
  }
  // The menu opens when the right button is released over the icon.
  if (event->button == 3 && tray->menu) {
    gtk_menu_popup_at_pointer(GTK_MENU(tray->menu), reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;
}

struct MenuItemBinding {
  TrayEntry* tray;
  std::string id;
};

void on_item(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<MenuItemBinding*>(data);
  if (binding->tray->options.on_menu) {
    auto handler = binding->tray->options.on_menu;
    handler(binding->id);
  }
}

}  // namespace

Status GtkPlatform::create_tray(const TrayOptions& options) {
  auto tray = std::make_unique<TrayEntry>();
  tray->owner = this;
  tray->options = options;
  GtkStatusIcon* icon = gtk_status_icon_new();
  if (!icon) return fail("cannot create the tray icon");
  tray->icon = G_OBJECT(icon);
  if (options.with_default_icon) {
    if (GdkPixbuf* pixbuf = default_icon()) {
      gtk_status_icon_set_from_pixbuf(icon, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  gtk_status_icon_set_name(icon, options.id.c_str());
  gtk_status_icon_set_title(icon, options.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(icon, options.tooltip.c_str());
  if (!options.menu.empty()) {
    tray->menu = gtk_menu_new();
    g_object_ref_sink(tray->menu);
    for (const auto& item : options.menu) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      auto* binding = new MenuItemBinding{tray.get(), item.id};
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_item), binding,
                            [](gpointer data, GClosure*) { delete static_cast<MenuItemBinding*>(data); },
                            GConnectFlags{});
      gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
      gtk_widget_show(widget);
    }
  }
  g_signal_connect(icon, "button-press-event", G_CALLBACK(on_press), tray.get());
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_release), tray.get());
  gtk_status_icon_set_visible(icon, TRUE);
  trays_.push_back(std::move(tray));
  return {};
}

}  // namespace zunri::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
