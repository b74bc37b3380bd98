"""The tray icon in an XEmbed tray host (trayer): left click brings the main window back, right
click opens the three-item menu, and each item does its one thing."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

START_TIMEOUT = 90
MENU_ITEMS = ("Open Zunri", "Show / hide your buddy", "Quit Zunri")


def windows_titled(shell, title):
    display = shell.display
    return [w for w in display.windows(pid=shell.pid) if display.title(w) == title]


def find_main(shell, timeout=START_TIMEOUT):
    """The main window: the large window titled "Zunri" (the tray icon's window bears the same title)."""
    def find():
        if not shell.process.running():
            raise AssertionError("zunri exited with status %s:\n%s" % (shell.process.returncode(), shell.process.output()))
        for wid in windows_titled(shell, "Zunri"):
            if shell.display.info(wid).get("width", 0) >= 300:
                return wid
        return None
    return harness.wait_until(find, timeout, "the main window", interval=0.3)


def find_tray_icon(shell, timeout=30):
    """The embedded icon: a small viewable window of the shell titled "Zunri", inside the tray host
    (trayer sits at the top right of the screen); returns its centre."""
    display = shell.display

    def find():
        for wid in windows_titled(shell, "Zunri"):
            info = display.info(wid)
            if info.get("map_state") == "IsViewable" and info["width"] <= 64 and info["y"] < 40 \
                    and info["x"] >= display.width - 96:
                return (info["x"] + info["width"] // 2, info["y"] + info["height"] // 2)
        return None
    return harness.wait_until(find, timeout, "the tray icon to embed in the tray host", interval=0.3)


def choose_menu_item(shell, icon, label):
    """Right-clicks the icon and picks an item with the keyboard (the menu holds the grab)."""
    display = shell.display
    # A maximized or large main window may cover the tray host: bring the host up first.
    for wid in display.run(["xdotool", "search", "--class", "trayer"], check=False).stdout.split():
        display.run(["xdotool", "windowraise", wid], check=False)
    before = set(display.windows(pid=shell.pid, visible_only=True))
    display.click(icon[0], icon[1], button=3)
    harness.wait_until(lambda: set(display.windows(pid=shell.pid, visible_only=True)) - before, 20, "the menu to open")
    time.sleep(0.3)
    keys = ["Down"] * (MENU_ITEMS.index(label) + 1) + ["Return"]
    display.run(["xdotool", "key", "--delay", "120", *keys])


def quit_via_tray(shell, timeout=30):
    """Chooses "Quit Zunri" and returns the exit status."""
    choose_menu_item(shell, find_tray_icon(shell), "Quit Zunri")
    return shell.process.wait(timeout)


class Tray(harness.SessionTestCase):
    @classmethod
    def session_options(cls):
        return {"wm": True, "tray": True}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.shell = cls.session.shell()
        cls.shell.start()
        cls.main = find_main(cls.shell)
        cls.standin.wait_report(lambda r: r["page"] == "main" and r["kind"] == "loaded", START_TIMEOUT,
                                "the main page to load")
        cls.icon = find_tray_icon(cls.shell)

    def test_1_icon_embeds_in_the_tray_host(self):
        self.assertTrue(self.icon)

    def test_2_left_click_shows_and_focuses_the_hidden_main_window(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        display.click(*self.icon, button=1)
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")
        harness.wait_until(lambda: self.session.display.active_window() == self.main, 20,
                           "the main window to have the focus")

    def test_3_left_click_restores_a_minimized_main_window(self):
        display = self.session.display
        display.run(["xdotool", "windowminimize", "--sync", str(self.main)], check=False)
        harness.wait_until(lambda: not display.viewable(self.main), 20, "the main window to be minimized")
        display.click(*self.icon, button=1)
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be restored")

    def test_4_right_click_opens_the_menu_without_showing_main(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        before = set(display.windows(pid=self.shell.pid, visible_only=True))
        display.click(*self.icon, button=3)
        menu = harness.wait_until(lambda: set(display.windows(pid=self.shell.pid, visible_only=True)) - before, 20,
                                  "the menu to open")
        self.assertNotIn(self.main, menu)
        time.sleep(1)
        self.assertFalse(display.viewable(self.main))
        display.run(["xdotool", "key", "Escape"])
        harness.wait_until(lambda: not (set(display.windows(pid=self.shell.pid, visible_only=True)) - before), 20,
                           "the menu to close")
        self.assertFalse(display.viewable(self.main))

    def test_5_open_item_shows_the_main_window(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        choose_menu_item(self.shell, self.icon, "Open Zunri")
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")

    def test_6_buddy_item_toggles_the_buddy_through_the_hidden_main_page(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        buddy = [w for w in windows_titled(self.shell, "Zunri buddy")][0]
        for expected_visible in (True, False):
            since = len(self.standin.reports())
            choose_menu_item(self.shell, self.icon, "Show / hide your buddy")
            self.standin.wait_report(lambda r: r["kind"] == "buddy-show", 20, "the page's buddy_show", since=since)
            harness.wait_until(lambda: display.viewable(buddy) == expected_visible, 20,
                               f"the buddy to be {'shown' if expected_visible else 'hidden'}")
            self.assertFalse(display.viewable(self.main))

    def test_7_quit_item_ends_with_zero_after_the_final_exit_event(self):
        state_file = os.path.join(self.shell.env["XDG_CONFIG_HOME"], "app.zunri.desktop", ".window-state.json")
        self.assertFalse(os.path.exists(state_file))
        status = quit_via_tray(self.shell)
        self.assertEqual(status, 0, self.shell.process.output())
        # The window-state facility's exit hook wrote its file: the final exit event ran.
        with open(state_file) as f:
            self.assertEqual(set(json.load(f)), {"main", "buddy"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
