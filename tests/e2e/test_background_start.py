"""A background start (--background, what the sign-in start passes): the tray, the buddy page and
the main page all load and the main page gets its events, while the main window stays unmapped
until the tray opens it. A later launch with the switch leaves it so; one without brings it up."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import choose_menu_item, find_tray_icon  # noqa: E402


def shown_main_windows(shell):
    """The shell's large, viewable windows titled "Zunri" (the tray icon's window bears the title too)."""
    display = shell.display
    found = []
    for wid in shell.windows_titled("Zunri"):
        info = display.info(wid)
        if info.get("map_state") == "IsViewable" and info.get("width", 0) >= 300:
            found.append(wid)
    return found


def start_in_background(shell, standin):
    """Starts the shell with the switch, waits for both pages to load; returns its tray icon."""
    shell.start(args=["--background"])
    for page in ("main", "buddy"):
        standin.wait_loaded(page)
    return find_tray_icon(shell)


class BackgroundStart(harness.SessionTestCase):
    """One scenario, step by step as a user meets it: signed in, the shell runs in the tray; a
    second sign-in start changes nothing; the tray opens the window; a plain launch brings it back."""

    @classmethod
    def session_options(cls):
        return {"wm": True, "tray": True}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.shell = cls.session.shell()
        cls.icon = start_in_background(cls.shell, cls.standin)

    def assert_main_not_shown(self):
        self.assertTrue(self.shell.process.running(), self.shell.process.output())
        self.assertEqual(shown_main_windows(self.shell), [])

    def test_from_a_sign_in_start_to_the_window_opened(self):
        # Both pages have loaded (start_session waited for them) and the main window stays unmapped.
        self.assert_main_not_shown()

        # The hidden main page gets the tray's page event and shows and hides the buddy.
        display = self.session.display
        buddy = self.shell.window("Zunri buddy")
        for expected_visible in (True, False):
            since = len(self.standin.reports())
            choose_menu_item(self.shell, self.icon, "Show / hide your buddy")
            self.standin.wait_report(lambda r: r["kind"] == "buddy-show", 20, "the page's buddy_show", since=since)
            harness.wait_until(lambda: display.viewable(buddy) == expected_visible, 20,
                               f"the buddy to be {'shown' if expected_visible else 'hidden'}")
            self.assert_main_not_shown()

        # A later background launch hands over and leaves the window hidden.
        before = len(harness.handoffs(self.shell.process))
        later = harness.Process("zunri-later", [harness.EXE, "--background"], self.shell.env, self.session.dir)
        self.assertEqual(later.wait(30), 0, later.output())
        # The running instance has received the launch (and decided) once it reports it.
        harness.wait_until(lambda: len(harness.handoffs(self.shell.process)) > before, 20, "the handoff to arrive")
        self.assertEqual(harness.handoffs(self.shell.process)[-1]["args"][1:], ["--background"])
        # What the callback asked of the window is carried out in the same loop turn; a round trip
        # through the bridge afterwards makes sure the loop has moved on.
        self.standin.do("main", {"do": "invoke", "cmd": "buddy_hitbox", "args": {"rects": []}})
        self.assert_main_not_shown()

        # The tray opens the main window, with the page that loaded in the background: no second load.
        display.click(*self.icon, button=1)
        main = harness.wait_until(lambda: shown_main_windows(self.shell), 20, "the main window to be shown")[0]
        harness.wait_until(lambda: display.active_window() == main, 20, "the main window to have the focus")
        loads = [r for r in self.standin.reports() if r["page"] == "main" and r["kind"] == "loaded"]
        self.assertEqual(len(loads), 1, loads)

        # Hidden again, a later plain launch brings it up.
        display.hide_by_close_request(main)
        later = harness.Process("zunri-plain", [harness.EXE], self.shell.env, self.session.dir)
        self.assertEqual(later.wait(30), 0, later.output())
        harness.wait_until(lambda: shown_main_windows(self.shell), 20, "the main window to be shown")


class BackgroundStartKeepsTheSavedGeometry(harness.SessionTestCase):
    """A saved maximized main window stays hidden in a background start, and a run that never
    opens it ends with the saved record as it was."""

    SAVED = {"width": 1000, "height": 700, "x": 120, "y": 90, "prev_x": 110, "prev_y": 80, "maximized": True,
             "visible": True, "decorated": True, "fullscreen": False}

    @classmethod
    def session_options(cls):
        return {"wm": True, "tray": True}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.shell = cls.session.shell()
        cls.shell.write_window_state({"main": cls.SAVED})
        cls.icon = start_in_background(cls.shell, cls.standin)

    def test_a_maximized_window_stays_hidden_and_a_run_without_opening_it_keeps_its_record(self):
        self.assertTrue(self.shell.process.running(), self.shell.process.output())
        self.assertEqual(shown_main_windows(self.shell), [])
        choose_menu_item(self.shell, self.icon, "Quit Zunri")
        self.assertEqual(self.shell.process.wait(30), 0, self.shell.process.output())
        with open(self.shell.window_state_file) as f:
            saved = json.load(f)
        self.assertEqual(saved["main"], self.SAVED)


if __name__ == "__main__":
    unittest.main(verbosity=2)
