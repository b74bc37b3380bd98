/*
 * Decides whether the desktop shows the StatusNotifierItem or the XEmbed icon. `create` builds the
 * XEmbed icon and opens a private session-bus connection asynchronously; once connected it creates
 * the SniItem, and once the item owns its bus name it subscribes to the watcher's host signals and
 * watches the watcher's name. Each appearance or host change runs a check: read
 * IsStatusNotifierHostRegistered, then call RegisterStatusNotifierItem, switching to
 * StatusNotifier mode only when both succeed and falling back to XEmbed otherwise. All async calls
 * share `cancellable_`, which the destructor cancels, and `check_generation_`, which marks replies
 * to older checks as stale.
 */
#include "platform/gtk/tray_chooser.h"

#include <cstring>

namespace zunri::platform::gtk {
namespace {

// The watcher's well-known name doubles as its interface name in the calls and the signal
// subscription below.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// A watcher that does not answer within this is treated as absent (until it changes).
constexpr int kWatcherCallTimeoutMs = 3000;

// A cancelled call means the destructor has run, so its callback must not touch the chooser.
bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// A watcher call's context. The chooser is touched only when the call was not cancelled: a
// cancelled call means the chooser is gone.
struct TrayChooser::PendingCheck {
  TrayChooser* chooser;
  unsigned generation;
  // A check started at generation 3 is no longer current once the watcher vanishes and bumps the
  // counter to 4, so its reply is ignored.
  bool current() const { return generation == chooser->check_generation_; }
};

Result<std::unique_ptr<TrayChooser>> TrayChooser::create(TrayOptions options) {
  std::unique_ptr<TrayChooser> chooser(new TrayChooser(std::move(options)));
  // Created first because every fallback path shows or hides it, and a failure here fails the
  // whole tray.
  auto xembed = XembedTray::create(chooser->options_);
  if (!xembed) return fail(xembed.error());
  chooser->xembed_ = std::move(xembed).value();
  chooser->cancellable_ = g_cancellable_new();

  // A connection of the tray's own: its name and objects go away with it.
  GError* error = nullptr;
  // A synchronous lookup; without a session bus address the XEmbed icon is shown at once.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, chooser->cancellable_, &error);
  if (!address) {
    g_clear_error(&error);
    chooser->use_xembed();
    return chooser;
  }
  // The flags make it a message-bus connection, and the raw chooser pointer is dereferenced only
  // when the operation was not cancelled.
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, chooser->cancellable_, &TrayChooser::on_connected, chooser.get());
  g_free(address);
  return chooser;
}

TrayChooser::~TrayChooser() {
  // Cancelling first makes every pending reply arrive as cancelled, so no callback reaches the
  // freed chooser; the item is reset before the connection is closed because it unregisters on it.
  g_cancellable_cancel(cancellable_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (host_signals_) g_dbus_connection_signal_unsubscribe(connection_, host_signals_);
  sni_.reset();
  xembed_.reset();
  if (connection_) {
    g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_object_unref(cancellable_);
}

std::string TrayChooser::sni_bus_name() const {
  // Empty until connected() stores the item, and it stays empty when creating the item fails.
  return sni_ ? sni_->bus_name() : std::string();
}

bool TrayChooser::xembed_embedded() const {
  return xembed_->embedded();
}

void TrayChooser::on_connected(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (!connection) {
    const bool gone = cancelled(error);
    g_error_free(error);
    // Any other failure leaves no usable bus, so the XEmbed icon is shown.
    if (!gone) static_cast<TrayChooser*>(self)->use_xembed();  // no session bus
    return;
  }
  static_cast<TrayChooser*>(self)->connected(connection);
}

void TrayChooser::connected(GDBusConnection* connection) {
  connection_ = connection;
  // Keeps a closed or lost connection from ending the process.
  g_dbus_connection_set_exit_on_close(connection_, FALSE);
  SniItem::Hooks hooks;
  // A host's ContextMenu request opens the XEmbed icon's menu at the point the host gave.
  hooks.on_context_menu = [this](int x, int y) { xembed_->popup_menu(x, y); };
  hooks.on_name = [this](bool owned) { name_owned(owned); };
  auto item = SniItem::create(connection_, options_, std::move(hooks));
  if (!item) {
    use_xembed();
    return;
  }
  sni_ = std::move(item).value();
}

void TrayChooser::name_owned(bool owned) {
  if (!owned) {
    // Refused, or the bus went away: no item any host could find.
    if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
    if (host_signals_) g_dbus_connection_signal_unsubscribe(connection_, host_signals_);
    // Clearing the ids lets a later acquisition subscribe again, and bumping the generation makes
    // replies already in flight stale.
    watcher_watch_ = host_signals_ = 0;
    ++check_generation_;
    use_xembed();
    return;
  }
  // A repeated acquisition does not add a second subscription or watch.
  if (watcher_watch_) return;
  // Matches any member from the watcher at its path; the callback filters out all but the two host
  // signals.
  host_signals_ = g_dbus_connection_signal_subscribe(
      connection_, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
         gpointer self) {
        if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0 ||
            std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
          static_cast<TrayChooser*>(self)->check_watcher();
        }
      },
      this, nullptr);
  // The first callback tells whether a watcher is there now; later ones follow its restarts.
  watcher_watch_ = g_bus_watch_name_on_connection(
      connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<TrayChooser*>(self)->check_watcher();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<TrayChooser*>(data);
        // The watcher left: stale checks are dropped before falling back to XEmbed.
        ++self->check_generation_;
        self->use_xembed();
      },
      this, nullptr);
}

void TrayChooser::check_watcher() {
  // NO_AUTO_START keeps the call from starting a watcher that is not running; the pre-increment
  // makes this check the current one.
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherCallTimeoutMs,
                         cancellable_, &TrayChooser::on_host_answer,
                         new PendingCheck{this, ++check_generation_});
}

GVariant* TrayChooser::finish_check_call(GObject* connection, GAsyncResult* result,
                                         const PendingCheck& pending) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  if (!answer) {
    const bool gone = cancelled(error);
    g_error_free(error);
    // Only a failure of the current check changes the icon; a stale failure is dropped.
    if (!gone && pending.current()) pending.chooser->use_xembed();
  }
  return answer;
}

void TrayChooser::on_host_answer(GObject* connection, GAsyncResult* result, gpointer data) {
  // The unique_ptr frees the PendingCheck on every return unless it is handed on to the
  // registration call.
  std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
  GVariant* answer = finish_check_call(connection, result, *pending);
  if (!answer) return;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  // An answer that is not a boolean counts as having no host.
  const bool has_host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(answer);
  if (!pending->current()) return;
  TrayChooser* self = pending->chooser;
  if (!has_host) {
    // A watcher no host listens to shows nothing; its StatusNotifierHostRegistered brings us back.
    self->use_xembed();
    return;
  }
  // The same PendingCheck and generation carry over, so a newer check also makes this
  // registration's reply stale.
  g_dbus_connection_call(self->connection_, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", self->sni_->bus_name().c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherCallTimeoutMs, self->cancellable_,
                         &TrayChooser::on_registered, pending.release());
}

void TrayChooser::on_registered(GObject* connection, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
  GVariant* answer = finish_check_call(connection, result, *pending);
  if (!answer) return;
  g_variant_unref(answer);
  // Only a registration that is still current switches to the StatusNotifierItem.
  if (pending->current()) pending->chooser->use_status_notifier();
}

void TrayChooser::use_status_notifier() {
  mode_ = TrayMode::StatusNotifier;
  // The XEmbed icon is hidden so the desktop does not show both icons.
  xembed_->set_visible(false);
}

void TrayChooser::use_xembed() {
  mode_ = TrayMode::Xembed;
  xembed_->set_visible(true);
}

}  // namespace zunri::platform::gtk
