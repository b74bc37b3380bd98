"""The tray icon in an XEmbed tray host (trayer): left click brings the main window back, right
click opens the three-item menu, and each item does its one thing."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import choose_menu_item, find_tray_icon, quit_via_tray  # noqa: E402


class Tray(harness.SessionTestCase):
    @classmethod
    def session_options(cls):
        return {"wm": True, "tray": True}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.start_shell()

    @classmethod
    def start_shell(cls):
        cls.shell, cls.main = cls.session.start_shell()
        cls.icon = find_tray_icon(cls.shell)

    def show_main(self):
        """Brings the main window on screen the way a user would, whatever the last test left."""
        display = self.session.display
        if not display.viewable(self.main):
            display.click(*self.icon, button=1)
            harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")

    def test_icon_embeds_in_the_tray_host(self):
        self.assertTrue(self.icon)

    def test_left_click_shows_and_focuses_the_hidden_main_window(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        display.click(*self.icon, button=1)
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")
        harness.wait_until(lambda: self.session.display.active_window() == self.main, 20,
                           "the main window to have the focus")

    def test_left_click_restores_a_minimized_main_window(self):
        display = self.session.display
        self.show_main()
        display.run(["xdotool", "windowminimize", "--sync", str(self.main)], check=False)
        harness.wait_until(lambda: not display.viewable(self.main), 20, "the main window to be minimized")
        display.click(*self.icon, button=1)
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be restored")

    def test_right_click_opens_the_menu_without_showing_main(self):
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

    def test_open_item_shows_the_main_window(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        choose_menu_item(self.shell, self.icon, "Open Zunri")
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")

    def test_buddy_item_toggles_the_buddy_through_the_hidden_main_page(self):
        display = self.session.display
        self.session.display.hide_by_close_request(self.main)
        buddy = self.shell.window("Zunri buddy")
        for expected_visible in (True, False):
            since = len(self.standin.reports())
            choose_menu_item(self.shell, self.icon, "Show / hide your buddy")
            self.standin.wait_report(lambda r: r["kind"] == "buddy-show", 20, "the page's buddy_show", since=since)
            harness.wait_until(lambda: display.viewable(buddy) == expected_visible, 20,
                               f"the buddy to be {'shown' if expected_visible else 'hidden'}")
            self.assertFalse(display.viewable(self.main))

    def test_quit_item_ends_with_zero_after_the_final_exit_event(self):
        state_file = self.shell.window_state_file
        if os.path.exists(state_file):
            os.remove(state_file)
        try:
            status = quit_via_tray(self.shell)
            self.assertEqual(status, 0, self.shell.process.output())
            # The window-state facility's exit hook wrote its file: the final exit event ran.
            with open(state_file) as f:
                self.assertEqual(set(json.load(f)), {"main", "buddy"})
        finally:
            # The other tests of the class find a running shell whatever order they run in.
            self.shell.process.stop()
            self.start_shell()

if __name__ == "__main__":
    unittest.main(verbosity=2)
