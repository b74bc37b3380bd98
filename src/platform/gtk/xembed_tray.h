#pragma once
// The XEmbed tray icon (GtkStatusIcon), for tray hosts that embed icons (trayer, stalonetray,
// Xfce): it reports button presses and releases with their button and state, and opens the
// menu when the right button is released over it. Private to the Linux backend; UI thread only.

#include <gtk/gtk.h>

#include <memory>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::platform::gtk {

class XembedTray {
 public:
  // The icon starts hidden. `options` must outlive the icon.
  static Result<std::unique_ptr<XembedTray>> create(const TrayOptions& options);
  ~XembedTray();
  XembedTray(const XembedTray&) = delete;
  XembedTray& operator=(const XembedTray&) = delete;

  void set_visible(bool visible);
  // Whether a tray host shows the icon now.
  bool embedded() const;
  // Opens the menu at a point of the screen, for a host that asks the item to show its own menu.
  void popup_menu(int x, int y);

 private:
  explicit XembedTray(const TrayOptions& options) : options_(options) {}

  const TrayOptions& options_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;  // null when the menu has no items
};

}  // namespace zunri::platform::gtk
