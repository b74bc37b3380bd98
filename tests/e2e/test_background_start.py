"""A background start (--background, what the sign-in start passes): the tray, the buddy page and
the main page all load and the main page gets its events, while the main window stays unmapped
until the tray opens it. A later launch with the switch leaves it so; one without brings it up."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_tray import choose_menu_item, find_tray_icon, windows_titled  # noqa: E402

START_TIMEOUT = 90


def shown_main_windows(shell):
    """The shell's large, viewable windows titled "Zunri" (the tray icon's window bears the title too)."""
    display = shell.display
    found = []
    for wid in windows_titled(shell, "Zunri"):
        info = display.info(wid)
        if info.get("map_state") == "IsViewable" and info.get("width", 0) >= 300:
            found.append(wid)
    return found


def handoffs(process):
    return [json.loads(line[len("handoff: "):]) for line in process.output().splitlines()
            if line.startswith("handoff: ")]


def start_in_background(shell, standin):
    """Starts the shell with the switch, waits for both pages to load; returns its tray icon."""
    shell.start(args=["--background"])
    for page in ("main", "buddy"):
        standin.wait_report(lambda r, page=page: r["page"] == page and r["kind"] == "loaded", START_TIMEOUT,
                            f"the {page} page to load")
    return find_tray_icon(shell)


class BackgroundStart(harness.SessionTestCase):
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

    def test_1_both_pages_load_and_the_main_window_stays_unmapped(self):
        self.assert_main_not_shown()

    def test_2_the_hidden_main_page_gets_the_trays_page_event(self):
        display = self.session.display
        buddy = windows_titled(self.shell, "Zunri buddy")[0]
        for expected_visible in (True, False):
            since = len(self.standin.reports())
            choose_menu_item(self.shell, self.icon, "Show / hide your buddy")
            self.standin.wait_report(lambda r: r["kind"] == "buddy-show", 20, "the page's buddy_show", since=since)
            harness.wait_until(lambda: display.viewable(buddy) == expected_visible, 20,
                               f"the buddy to be {'shown' if expected_visible else 'hidden'}")
            self.assert_main_not_shown()

    def test_3_a_later_background_launch_leaves_the_window_hidden(self):
        before = len(handoffs(self.shell.process))
        later = harness.Process("zunri-later", [harness.EXE, "--background"], self.shell.env, self.session.dir)
        status = later.wait(30)
        self.assertEqual(status, 0, later.output())
        # The running instance has received the launch (and decided) once it reports it.
        harness.wait_until(lambda: len(handoffs(self.shell.process)) > before, 20, "the handoff to arrive")
        self.assertEqual(handoffs(self.shell.process)[-1]["args"][1:], ["--background"])
        # What the callback asked of the window is carried out in the same loop turn; a round trip
        # through the bridge afterwards makes sure the loop has moved on.
        self.standin.do("main", {"do": "invoke", "cmd": "buddy_hitbox", "args": {"rects": []}})
        self.assert_main_not_shown()

    def test_4_the_tray_opens_the_main_window(self):
        self.session.display.click(*self.icon, button=1)
        main = harness.wait_until(lambda: shown_main_windows(self.shell), 20, "the main window to be shown")[0]
        harness.wait_until(lambda: self.session.display.active_window() == main, 20, "the main window to have the focus")
        # Its page is the one that loaded in the background: no second load.
        loads = [r for r in self.standin.reports() if r["page"] == "main" and r["kind"] == "loaded"]
        self.assertEqual(len(loads), 1, loads)

    def test_5_a_later_plain_launch_brings_the_hidden_window_up(self):
        main = shown_main_windows(self.shell) or [None]
        if main[0] is not None:
            self.session.display.hide_by_close_request(main[0])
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
        cls.state_file = os.path.join(cls.shell.env["XDG_CONFIG_HOME"], "app.zunri.desktop", ".window-state.json")
        os.makedirs(os.path.dirname(cls.state_file), exist_ok=True)
        with open(cls.state_file, "w") as f:
            json.dump({"main": cls.SAVED}, f)
        cls.icon = start_in_background(cls.shell, cls.standin)

    def test_1_the_maximized_main_window_stays_hidden(self):
        self.assertTrue(self.shell.process.running(), self.shell.process.output())
        self.assertEqual(shown_main_windows(self.shell), [])

    def test_2_quitting_without_opening_it_keeps_the_saved_record(self):
        choose_menu_item(self.shell, self.icon, "Quit Zunri")
        self.assertEqual(self.shell.process.wait(30), 0, self.shell.process.output())
        with open(self.state_file) as f:
            saved = json.load(f)
        self.assertEqual(saved["main"], self.SAVED)


if __name__ == "__main__":
    unittest.main(verbosity=2)
