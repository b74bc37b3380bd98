"""The tray as a StatusNotifierItem, on a private session bus with our small watcher (a panel
such as KDE Plasma's): the shell registers its item, the host reads its icon and tooltip,
Activate (a left click) brings the main window back, each menu item's "clicked" event does its
one thing, and a panel restart registers the item again, with the XEmbed icon in trayer while
no watcher is there."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import MENU_ITEMS, find_tray_icon  # noqa: E402

try:
    from gi.repository import Gio, GLib
except ImportError:  # the system Python without python3-gi: tools/setup-deps.sh installs it
    Gio = GLib = None

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")


@unittest.skipIf(Gio is None, "python3-gi is not installed")
class StatusNotifierTray(harness.SessionTestCase):
    @classmethod
    def session_options(cls):
        return {"wm": True, "tray": True, "session_bus": True}

    @classmethod
    def start_session(cls):
        cls.watcher = cls.session.start_sni_watcher()
        cls.standin = cls.session.start_standin()
        cls.bus = Gio.DBusConnection.new_for_address_sync(
            cls.session.bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        cls.start_shell()

    @classmethod
    def start_shell(cls):
        cls.shell, cls.main = cls.session.start_shell()
        cls.item = cls.wait_registered()

    @classmethod
    def call(cls, destination, path, interface, method, args=None, timeout_ms=10000):
        reply = cls.bus.call_sync(destination, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                                  timeout_ms, None)
        return reply.unpack() if reply is not None else None

    @classmethod
    def registered_items(cls):
        (items,) = cls.call(*WATCHER[:2], "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", (WATCHER[2], "RegisteredStatusNotifierItems")))
        return items

    @classmethod
    def wait_registered(cls):
        name = f"org.kde.StatusNotifierItem-{cls.shell.pid}-1"
        harness.wait_until(lambda: name in cls.registered_items(), 30, f"{name} to register with the watcher")
        return name

    def item_call(self, method, args=None, path="/StatusNotifierItem", interface="org.kde.StatusNotifierItem"):
        return self.call(self.item, path, interface, method, args)

    def menu_event(self, item_id):
        self.item_call("Event", GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)),
                       path="/MenuBar", interface="com.canonical.dbusmenu")

    def xembed_icon_shown(self):
        try:
            return find_tray_icon(self.shell, timeout=0.5)
        except AssertionError:
            return None

    def test_registers_its_item_and_leaves_the_xembed_tray_empty(self):
        self.assertIn(self.item, self.registered_items())
        time.sleep(2)
        self.assertIsNone(self.xembed_icon_shown(), "the XEmbed icon embedded although a watcher has a host")

    def test_icon_and_tooltip_are_readable(self):
        (props,) = self.item_call("GetAll", GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)),
                                  path="/StatusNotifierItem", interface="org.freedesktop.DBus.Properties")
        self.assertEqual((props["Id"], props["Title"], props["Status"], props["ItemIsMenu"], props["Menu"]),
                         ("zunri", "Zunri", "Active", False, "/MenuBar"))
        self.assertEqual(props["ToolTip"][2], "Zunri")
        sizes = []
        for width, height, data in props["IconPixmap"]:
            self.assertEqual((width, len(data)), (height, width * height * 4))
            alphas = bytes(data)[0::4]
            opaque = sum(1 for a in alphas if a == 255)
            # A drawn icon: well covered, and neither all transparent nor all opaque (ARGB, A first).
            self.assertGreater(opaque, width * height // 4, f"{width}px image")
            self.assertIn(0, alphas, f"{width}px image has no transparent corner")
            sizes.append(width)
        self.assertTrue({16, 22, 32, 48}.issubset(sizes), sizes)

    def test_activate_shows_and_focuses_the_hidden_main_window(self):
        display = self.session.display
        display.hide_by_close_request(self.main)
        self.item_call("Activate", GLib.Variant("(ii)", (0, 0)))
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")
        harness.wait_until(lambda: display.active_window() == self.main, 20, "the main window to have the focus")

    def test_menu_has_the_three_items(self):
        revision, (root, root_props, children) = self.item_call(
            "GetLayout", GLib.Variant("(iias)", (0, -1, [])), path="/MenuBar", interface="com.canonical.dbusmenu")
        self.assertEqual(root, 0)
        self.assertEqual([child[1]["label"] for child in children], list(MENU_ITEMS))
        self.assertTrue(all(child[1]["enabled"] and child[1]["visible"] for child in children))

    def test_open_item_shows_the_main_window(self):
        display = self.session.display
        display.hide_by_close_request(self.main)
        self.menu_event(1)
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")

    def test_buddy_item_toggles_the_buddy_through_the_hidden_main_page(self):
        display = self.session.display
        display.hide_by_close_request(self.main)
        buddy = self.shell.window("Zunri buddy")
        for expected_visible in (True, False):
            since = len(self.standin.reports())
            self.menu_event(2)
            self.standin.wait_report(lambda r: r["kind"] == "buddy-show", 20, "the page's buddy_show", since=since)
            harness.wait_until(lambda: display.viewable(buddy) == expected_visible, 20,
                               f"the buddy to be {'shown' if expected_visible else 'hidden'}")
            self.assertFalse(display.viewable(self.main))

    def test_a_panel_restart_registers_again_with_the_xembed_icon_meanwhile(self):
        self.watcher.stop()
        # No watcher: the XEmbed icon embeds in trayer and answers a left click.
        icon = find_tray_icon(self.shell)
        display = self.session.display
        display.hide_by_close_request(self.main)
        display.click(*icon, button=1)
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown by the XEmbed icon")
        # The panel is back: the item registers with it and the XEmbed icon leaves trayer.
        type(self).watcher = self.session.start_sni_watcher()
        self.assertEqual(self.wait_registered(), self.item)
        harness.wait_until(lambda: self.xembed_icon_shown() is None, 20, "the XEmbed icon to leave the tray host")

    def test_quit_item_ends_with_zero_after_the_final_exit_event(self):
        state_file = self.shell.window_state_file
        if os.path.exists(state_file):
            os.remove(state_file)
        try:
            self.menu_event(3)
            self.assertEqual(self.shell.process.wait(30), 0, self.shell.process.output())
            with open(state_file) as f:
                self.assertEqual(set(json.load(f)), {"main", "buddy"})
            harness.wait_until(lambda: self.item not in self.registered_items(), 10,
                               "the watcher to drop the item of the ended process")
        finally:
            # The other tests of the class find a running shell whatever order they run in.
            self.shell.process.stop()
            self.start_shell()

if __name__ == "__main__":
    unittest.main(verbosity=2)
