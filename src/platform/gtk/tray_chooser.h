#pragma once
// Which tray icon the desktop shows: the StatusNotifierItem while a StatusNotifierWatcher with
// a host is on the session bus (KDE Plasma, GNOME with its indicator extension, Xfce, waybar),
// the XEmbed icon otherwise (trayer, stalonetray; no session bus at all). It watches the
// watcher's name, so a panel started or restarted after the shell gets the item registered
// again, and a watcher that goes (or loses its last host) brings the XEmbed icon back. Both
// icons report to the same handlers. Private to the Linux backend; UI thread only.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gtk/sni_item.h"
#include "platform/gtk/xembed_tray.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::platform::gtk {

enum class TrayMode {
  Undecided,       // waiting for the session bus or the watcher's answer: no icon shown yet
  StatusNotifier,  // registered with the watcher
  Xembed,          // the XEmbed icon is shown
};

class TrayChooser {
 public:
  // Creates both icons (a failure here is the tray's failure) and starts looking for the
  // watcher on the session bus.
  static Result<std::unique_ptr<TrayChooser>> create(TrayOptions options);
  ~TrayChooser();
  TrayChooser(const TrayChooser&) = delete;
  TrayChooser& operator=(const TrayChooser&) = delete;

  TrayMode mode() const { return mode_; }
  // The item's bus name; empty while there is no session bus connection.
  std::string sni_bus_name() const;
  // Whether a tray host embeds the XEmbed icon now.
  bool xembed_embedded() const;

 private:
  explicit TrayChooser(TrayOptions options) : options_(std::move(options)) {}
  void connected(GDBusConnection* connection);
  void name_owned(bool owned);
  // The watcher appeared, or its hosts changed: ask whether it has a host, then register.
  void check_watcher();
  void use_status_notifier();
  void use_xembed();
  struct PendingCheck;
  // The watcher's answer to a check's call, or null when the call failed (for the current
  // check: no usable watcher, so the XEmbed icon) or was cancelled (the chooser is gone).
  static GVariant* finish_check_call(GObject* connection, GAsyncResult* result, const PendingCheck& pending);
  static void on_connected(GObject*, GAsyncResult* result, gpointer self);
  static void on_host_answer(GObject* connection, GAsyncResult* result, gpointer pending);
  static void on_registered(GObject* connection, GAsyncResult* result, gpointer pending);

  TrayOptions options_;
  TrayMode mode_ = TrayMode::Undecided;
  std::unique_ptr<XembedTray> xembed_;
  std::unique_ptr<SniItem> sni_;
  GCancellable* cancellable_ = nullptr;  // cancelled on destruction: pending replies are dropped
  GDBusConnection* connection_ = nullptr;
  guint watcher_watch_ = 0;
  guint host_signals_ = 0;
  // Counts watcher appearances and host changes; a reply to an older check is stale.
  unsigned check_generation_ = 0;
};

}  // namespace zunri::platform::gtk
