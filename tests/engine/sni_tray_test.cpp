// The tray on a private session bus with a small StatusNotifierWatcher of ours
// (tests/e2e/sni_watcher.py): registration and the switch to and from the XEmbed icon as the
// watcher and its host come and go, the item's properties and icon, its clicks, and the
// dbusmenu menu, all through real GDBus calls as a panel would make them.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_support.h"
#include "platform/gtk/sni_pixmap.h"
#include "platform/gtk/tray_chooser.h"

namespace zunri::engine_test {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;
using platform::gtk::TrayChooser;
using platform::gtk::TrayMode;
using namespace std::chrono_literals;

// Runs the tray chooser against a dbus-daemon started once for the whole suite in a temporary
// directory, with the test's own connection acting as the panel. Each test may spawn the watcher
// script as a child process and build the tray through TrayChooser::create with three menu
// entries. The tray's callbacks record icon events and menu choices into vectors that the tests
// then check. Every D-Bus call here is made asynchronously and answered by spinning the main loop,
// and each test's teardown drops the tray, then the watcher, then spins so the resulting bus
// traffic is handled before the next test.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// A child process started with the private bus in its environment, ended by pid.
class Child {
 public:
  // The pointers in args point into the by-value argv, which outlives the spawn. The child gets
  // this process's environment with only the bus address replaced. If the spawn fails, the pid
  // stays 0, so stop does nothing.
  Child(std::vector<std::string> argv, const std::string& bus_address) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    gchar** env = g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), TRUE);
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid in stop to collect.
    // G_SPAWN_SEARCH_PATH lets dbus-daemon be named without a directory.
    if (!g_spawn_async(nullptr, args.data(), env,
                       static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr,
                       nullptr, &pid_, &error)) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
      g_error_free(error);
      pid_ = 0;
    }
    g_strfreev(env);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Sends SIGTERM and waits for the process to end, so no zombie remains. Resetting the pid to 0
  // makes a second call, such as the one from the destructor, a no-op.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  GPid pid_ = 0;
};

class SniTray : public ::testing::Test {
 protected:
  // Starts one private session bus for all tests. It waits up to 10 s for the socket file to
  // appear, then exports the address so the tray under test uses this bus. Finally it connects the
  // client that plays the panel.
  static void SetUpTestSuite() {
    shared_platform();  // the toolkit, for the XEmbed icon
    dir_ = new std::string(g_dir_make_tmp("zunri-sni-XXXXXX", nullptr));
    address_ = new std::string("unix:path=" + *dir_ + "/bus");
    bus_ = new Child({"dbus-daemon", "--session", "--nofork", "--address=" + *address_}, *address_);
    ASSERT_TRUE(spin_until([] { return std::filesystem::exists(*dir_ + "/bus"); }, 10s)) << "no bus daemon";
    // The tray reads this variable to find its session bus; NoSessionBusMeansTheXembedIcon relies
    // on that by setting it to disabled:.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_->c_str(), TRUE);
    // The socket file appears when the daemon binds it, a moment before it listens: connect
    // until it answers.
    std::string last_error;
    ASSERT_TRUE(spin_until(
        [&last_error] {
          GError* error = nullptr;
          // AUTHENTICATION_CLIENT together with MESSAGE_BUS_CONNECTION makes this a bus client
          // that sends Hello, giving it a unique name from which it can call other names.
          client_ = g_dbus_connection_new_for_address_sync(
              address_->c_str(),
              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, &error);
          if (!client_) {
            last_error = error->message;
            g_error_free(error);
          }
          return client_ != nullptr;
        },
        10s))
        << last_error;
  }

  // Releases the client before deleting bus_, which kills the daemon and removes its socket
  // directory. It then sets the address to disabled:, so nothing later in the process reaches the
  // address that no longer answers.
  static void TearDownTestSuite() {
    if (client_) g_object_unref(client_);
    delete bus_;
    std::filesystem::remove_all(*dir_);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
  }

  // The tray goes before the watcher it may be registered with, and the 100 ms spin lets the loop
  // handle the bus messages these exits cause.
  void TearDown() override {
    tray_.reset();
    watcher_.reset();
    spin_for(100ms);
  }

  // A call as a panel makes it, answered while the loop runs (the item lives on this thread).
  static GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                        GVariant* parameters, std::string* error_text = nullptr) {
    // The callback fills this struct. done is set whether the call succeeded or failed; on failure
    // value stays null and error holds the message.
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
      std::string error;
    } reply;
    // parameters is a floating GVariant that this call consumes. The 5000 ms D-Bus timeout ends
    // the call before the 10 s spin below gives up.
    g_dbus_connection_call(
        client_, destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* r = static_cast<Reply*>(data);
          GError* error = nullptr;
          r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (error) {
            r->error = error->message;
            g_error_free(error);
          }
          r->done = true;
        },
        &reply);
    EXPECT_TRUE(spin_until([&] { return reply.done; }, 10s)) << method << " got no answer";
    if (error_text) *error_text = reply.error;
    return reply.value;
  }

  // Wraps Properties.Get. The reply is a (v) tuple, and unpacking it with (v) gives a new
  // reference to the inner value, which the caller must unref. The tuple itself is released here.
  static GVariant* property(const char* destination, const char* path, const char* interface,
                            const char* name) {
    std::string error;
    GVariant* reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface, name), &error);
    EXPECT_NE(reply, nullptr) << name << ": " << error;
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  // The &s format borrows each string from the variant, so every name is copied into the vector
  // before the variant is unreffed. If the property cannot be read, the list is empty.
  static std::vector<std::string> registered_items() {
    std::vector<std::string> items;
    GVariant* value = property(kWatcherName, kWatcherPath, kWatcherName, "RegisteredStatusNotifierItems");
    if (!value) return items;
    GVariantIter iter;
    const char* item = nullptr;
    g_variant_iter_init(&iter, value);
    while (g_variant_iter_next(&iter, "&s", &item)) items.emplace_back(item);
    g_variant_unref(value);
    return items;
  }

  // Asks the bus daemon whether a well-known name has an owner. A failed call counts as not owned,
  // which also lets the spin in stop_watcher end.
  static bool has_owner(const char* name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name));
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  // Waits up to 20 s for the script to own the watcher name. Assigning to watcher_ ends any
  // earlier watcher through Child's destructor.
  void start_watcher(bool with_host = true) {
    std::vector<std::string> argv = {"/usr/bin/python3", ZUNRI_SOURCE_DIR "/tests/e2e/sni_watcher.py"};
    if (!with_host) argv.emplace_back("--no-host");
    watcher_ = std::make_unique<Child>(argv, *address_);
    ASSERT_TRUE(spin_until([] { return has_owner(kWatcherName); }, 20s)) << "the watcher did not start";
  }

  // Returns only after the name has lost its owner, so the tests that follow see the watcher as
  // gone.
  void stop_watcher() {
    watcher_.reset();
    ASSERT_TRUE(spin_until([] { return !has_owner(kWatcherName); }, 10s));
  }

  // The entry ids open, buddy and quit appear in the dbusmenu tests as item ids 1, 2 and 3, in
  // this order. The callbacks only append to events_ and chosen_.
  void make_tray() {
    platform::TrayOptions options;
    options.id = "zunri";
    options.tooltip = "Zunri";
    options.menu = {{"open", "Open Zunri"}, {"buddy", "Show / hide your buddy"}, {"quit", "Quit Zunri"}};
    options.on_event = [this](const TrayEvent& event) { events_.push_back(event); };
    options.on_menu = [this](const std::string& id) { chosen_.push_back(id); };
    auto made = TrayChooser::create(options);
    ASSERT_TRUE(made.ok()) << made.error();
    tray_ = std::move(made).value();
  }

  bool mode_becomes(TrayMode mode) {
    return spin_until([&] { return tray_->mode() == mode; }, 20s);
  }

  // Compares against this tray's own bus name, so other entries in the watcher's list do not
  // count.
  bool listed_by_watcher() {
    auto items = registered_items();
    return std::find(items.begin(), items.end(), tray_->sni_bus_name()) != items.end();
  }

  GVariant* item_property(const char* name) {
    return property(tray_->sni_bus_name().c_str(), "/StatusNotifierItem", kItemInterface, name);
  }

  void start_registered_tray() {
    start_watcher();
    make_tray();
    ASSERT_TRUE(mode_becomes(TrayMode::StatusNotifier));
  }

  // The popup menu on screen, if one is.
  static GtkWidget* shown_menu() {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* each = toplevels; each; each = each->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(each->data))) found = child;
    }
    g_list_free(toplevels);
    return found;
  }

  // Suite-wide state created in SetUpTestSuite and shared by every test. dir_ holds the bus
  // socket, and address_ is the address that both the daemon and the clients use.
  static std::string* dir_;
  static std::string* address_;
  static Child* bus_;
  static GDBusConnection* client_;
  std::unique_ptr<Child> watcher_;
  std::unique_ptr<TrayChooser> tray_;
  std::vector<TrayEvent> events_;
  std::vector<std::string> chosen_;
};

std::string* SniTray::dir_ = nullptr;
std::string* SniTray::address_ = nullptr;
Child* SniTray::bus_ = nullptr;
GDBusConnection* SniTray::client_ = nullptr;

TEST_F(SniTray, RegistersUnderItsOwnBusNameWithAWatcherThatHasAHost) {
  start_registered_tray();
  // rfind with position 0 returns 0 only when the name begins with prefix, which is the item name
  // followed by this process's id and a dash.
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(tray_->sni_bus_name().rfind(prefix, 0), 0u) << tray_->sni_bus_name();
  EXPECT_TRUE(listed_by_watcher());
}

TEST_F(SniTray, PanelsComingAndGoingSwitchBetweenTheItemAndTheXembedIcon) {
  // No watcher yet: the XEmbed icon.
  make_tray();
  ASSERT_TRUE(mode_becomes(TrayMode::Xembed));
  // A panel starts after the shell: the item registers.
  start_watcher();
  ASSERT_TRUE(mode_becomes(TrayMode::StatusNotifier));
  EXPECT_TRUE(listed_by_watcher());
  // The panel goes: back to the XEmbed icon; it comes back: registered again with the new one.
  stop_watcher();
  ASSERT_TRUE(mode_becomes(TrayMode::Xembed));
  start_watcher();
  ASSERT_TRUE(mode_becomes(TrayMode::StatusNotifier));
  EXPECT_TRUE(listed_by_watcher());
}

TEST_F(SniTray, WatcherWithoutAHostKeepsTheXembedIconUntilAHostRegisters) {
  start_watcher(/*with_host=*/false);
  make_tray();
  ASSERT_TRUE(mode_becomes(TrayMode::Xembed));
  // The 300 ms wait checks that the tray does not switch on its own while the watcher still has no
  // host.
  spin_for(300ms);
  EXPECT_EQ(tray_->mode(), TrayMode::Xembed);
  EXPECT_FALSE(listed_by_watcher());
  // The test registers a host itself; this registration is what must move the tray to the item.
  g_variant_unref(call(kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierHost",
                       g_variant_new("(s)", "org.test.Host")));
  ASSERT_TRUE(mode_becomes(TrayMode::StatusNotifier));
  EXPECT_TRUE(listed_by_watcher());
}

TEST_F(SniTray, NoSessionBusMeansTheXembedIcon) {
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
  make_tray();
  // The real address is restored right after the mode check, before the expectations, so the next
  // tests get their bus back.
  const bool xembed = mode_becomes(TrayMode::Xembed);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address_->c_str(), TRUE);
  EXPECT_TRUE(xembed);
  EXPECT_EQ(tray_->sni_bus_name(), "");
}

TEST_F(SniTray, ItemDescribesItselfAndIsNoMenu) {
  start_registered_tray();
  struct Case {
    const char* name;
    const char* expected;  // the value as GVariant text
  } cases[] = {
      {"Id", "'zunri'"},
      {"Title", "'Zunri'"},
      {"Category", "'ApplicationStatus'"},
      {"Status", "'Active'"},
      {"ItemIsMenu", "false"},
      {"Menu", "objectpath '/MenuBar'"},
      {"ToolTip", "('', @a(iiay) [], 'Zunri', '')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GVariant* value = item_property(c.name);
    ASSERT_NE(value, nullptr);
    // Printing with type annotations makes Menu show as an objectpath and the empty pixmap array
    // inside ToolTip show as @a(iiay) [].
    gchar* text = g_variant_print(value, TRUE);
    EXPECT_STREQ(text, c.expected);
    g_free(text);
    g_variant_unref(value);
  }
}

TEST_F(SniTray, IconPixmapsAreTheApplicationIconAsNetworkOrderArgbInSeveralSizes) {
  start_registered_tray();
  GVariant* pixmaps = item_property("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_TRUE(g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)")));
  std::vector<int> sizes;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(ZUNRI_SOURCE_DIR "/icons/32x32.png", nullptr);
  ASSERT_NE(png, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(png), 4);
  for (size_t i = 0; i < g_variant_n_children(pixmaps); ++i) {
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
    gsize length = 0;
    // With element size 1, this points into the variant's own data, which stays valid until bytes
    // is unreffed.
    const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &length, 1));
    SCOPED_TRACE(width);
    EXPECT_EQ(width, height);
    EXPECT_EQ(length, static_cast<gsize>(width) * static_cast<gsize>(height) * 4);
    sizes.push_back(width);
    // The PNG pixbuf is RGBA and the item sends ARGB. For example, a file pixel (10, 20, 30, 255)
    // must arrive as 255, 10, 20, 30.
    if (width == 32 && length == 32 * 32 * 4) {
      // Byte for byte the icon file's pixels, each as A, R, G, B.
      const guint8* rgba = gdk_pixbuf_read_pixels(png);
      const int stride = gdk_pixbuf_get_rowstride(png);
      int opaque = 0;
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          // The PNG's rows may be padded, so its row stride is used. The pixmap rows are exactly
          // 32 × 4 bytes apart.
          const guint8* in = rgba + y * stride + x * 4;
          const guint8* out = argb + (y * 32 + x) * 4;
          ASSERT_EQ(out[0], in[3]) << x << "," << y;
          ASSERT_EQ(out[1], in[0]) << x << "," << y;
          ASSERT_EQ(out[2], in[1]) << x << "," << y;
          ASSERT_EQ(out[3], in[2]) << x << "," << y;
          opaque += in[3] == 255;
        }
      }
      EXPECT_GT(opaque, 100);  // a drawing, not an empty square
    }
    g_variant_unref(bytes);
  }
  g_object_unref(png);
  g_variant_unref(pixmaps);
  // The sizes must match kSniPixmapSizes both in value and in order.
  EXPECT_EQ(sizes, std::vector<int>(std::begin(platform::gtk::kSniPixmapSizes),
                                    std::end(platform::gtk::kSniPixmapSizes)));
}

TEST_F(SniTray, ActivationsAreReportedAsClicksOfTheirButton) {
  start_registered_tray();
  struct Case {
    const char* method;
    MouseButton button;
  } cases[] = {{"Activate", MouseButton::Left},
               {"SecondaryActivate", MouseButton::Middle},
               {"ContextMenu", MouseButton::Right}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    events_.clear();
    GVariant* reply = call(tray_->sni_bus_name().c_str(), "/StatusNotifierItem", kItemInterface, c.method,
                           g_variant_new("(ii)", 10, 20));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    // Once two events have arrived, the extra 50 ms spin gives any third event time to show up, so
    // the exact-count check can catch it.
    ASSERT_TRUE(spin_until([&] { return events_.size() >= 2; }, 5s));
    spin_for(50ms);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].kind, TrayEventKind::Click);
    EXPECT_EQ(events_[0].button, c.button);
    EXPECT_EQ(events_[0].state, ButtonState::Down);
    EXPECT_EQ(events_[1].kind, TrayEventKind::Click);
    EXPECT_EQ(events_[1].button, c.button);
    EXPECT_EQ(events_[1].state, ButtonState::Up);
  }
  // The host asked the item to show its menu itself: it opens at the given point.
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(spin_until([&] { return (menu = shown_menu()) != nullptr; }, 5s)) << "no menu opened";
  // It holds the pointer, so a click elsewhere closes it.
  GdkDisplay* display = gdk_display_get_default();
  EXPECT_TRUE(
      gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(gdk_display_get_default_seat(display))));
  // Closing the menu here releases its pointer grab before the scroll step.
  gtk_menu_popdown(GTK_MENU(menu));
  // Scrolling does nothing.
  events_.clear();
  // A vertical scroll of 120 must produce neither an icon event nor a menu choice.
  g_variant_unref(call(tray_->sni_bus_name().c_str(), "/StatusNotifierItem", kItemInterface, "Scroll",
                       g_variant_new("(is)", 120, "vertical")));
  spin_for(50ms);
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(SniTray, MenuLayoutHasTheThreeItemsInOrder) {
  start_registered_tray();
  const std::string bus_name = tray_->sni_bus_name();
  // Parent id 0 with depth -1 and no property names asks for the whole tree from the root with
  // every property. The reply's first field is the layout revision.
  GVariant* reply = call(bus_name.c_str(), "/MenuBar", kMenuInterface, "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(reply, nullptr);
  gchar* text = g_variant_print(reply, FALSE);
  EXPECT_STREQ(
      text,
      "(1, (0, {'children-display': <'submenu'>}, "
      "[<(1, {'type': <'standard'>, 'label': <'Open Zunri'>, 'enabled': <true>, 'visible': <true>}, "
      "@av [])>, "
      "<(2, {'type': <'standard'>, 'label': <'Show / hide your buddy'>, 'enabled': <true>, 'visible': "
      "<true>}, @av [])>, "
      "<(3, {'type': <'standard'>, 'label': <'Quit Zunri'>, 'enabled': <true>, 'visible': <true>}, "
      "@av [])>]))");
  g_free(text);
  g_variant_unref(reply);

  // One item, only the properties asked for.
  const char* label_only[] = {"label", nullptr};
  const gint32 second[] = {2};
  // The ids go as an int32 array holding the single id 2, and the names as a null-terminated strv,
  // so only label comes back.
  reply = call(
      bus_name.c_str(), "/MenuBar", kMenuInterface, "GetGroupProperties",
      g_variant_new("(@ai@as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, second, 1, sizeof(gint32)),
                    g_variant_new_strv(label_only, -1)));
  ASSERT_NE(reply, nullptr);
  text = g_variant_print(reply, FALSE);
  EXPECT_STREQ(text, "([(2, {'label': <'Show / hide your buddy'>})],)");
  g_free(text);
  g_variant_unref(reply);

  reply = call(bus_name.c_str(), "/MenuBar", kMenuInterface, "AboutToShow", g_variant_new("(i)", 0));
  ASSERT_NE(reply, nullptr);
  text = g_variant_print(reply, FALSE);
  EXPECT_STREQ(text, "(false,)");  // the menu never changes
  g_free(text);
  g_variant_unref(reply);

  std::string error;
  // A parent id that no item has must fail, with no reply and an error text that names the id.
  EXPECT_EQ(call(bus_name.c_str(), "/MenuBar", kMenuInterface, "GetLayout",
                 g_variant_new("(ii@as)", 7, -1, g_variant_new_strv(nullptr, 0)), &error),
            nullptr);
  EXPECT_NE(error.find("no menu item 7"), std::string::npos) << error;
}

TEST_F(SniTray, ClickedEventChoosesTheItemByItsId) {
  start_registered_tray();
  const std::string bus_name = tray_->sni_bus_name();
  struct Case {
    gint32 id;
    const char* event;
    std::vector<std::string> chosen;
  } cases[] = {
      {1, "clicked", {"open"}}, {2, "clicked", {"buddy"}},
      {3, "clicked", {"quit"}}, {2, "hovered", {}},  // only clicks choose
      {0, "clicked", {}},                            // the root is no item
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.event);
    chosen_.clear();
    // Each Event carries an item id, an event name, an int32 payload and a timestamp of 0. Only
    // clicked on ids 1 to 3 is checked to reach on_menu.
    GVariant* reply = call(bus_name.c_str(), "/MenuBar", kMenuInterface, "Event",
                           g_variant_new("(isvu)", c.id, c.event, g_variant_new_int32(0), 0u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    spin_for(50ms);
    EXPECT_EQ(chosen_, c.chosen);
    EXPECT_TRUE(events_.empty());  // a menu choice is no click on the icon
  }
  chosen_.clear();
  std::string error;
  // Id 4 is one past the last item, so the call must fail and choose nothing.
  EXPECT_EQ(call(bus_name.c_str(), "/MenuBar", kMenuInterface, "Event",
                 g_variant_new("(isvu)", 4, "clicked", g_variant_new_int32(0), 0u), &error),
            nullptr);
  spin_for(50ms);
  EXPECT_TRUE(chosen_.empty());
}

}  // namespace
}  // namespace zunri::engine_test
