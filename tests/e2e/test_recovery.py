"""The shell over faults of a long run: the web process killed under both pages, and the service
unreachable at start. Each window brings its page back by itself, and the bridge works again."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import START_TIMEOUT  # noqa: E402

RECOVERY_TIMEOUT = 60       # a crashed page is loaded again within a few seconds; loading takes the rest
UPDATE_FIRST_CHECK = 20     # seconds after start
UNREACHABLE_BACKGROUND = (0x0c, 0x0a, 0x18)  # the shell's "can't reach Zunri" page
UNREACHABLE_CARD = (0x1b, 0x17, 0x30)


def web_processes(pid):
    return [child for child, name in harness.child_processes(pid) if name.startswith("WebKitWebProc")]


def loaded(standin, page, since):
    return standin.wait_report(lambda r: r["page"] == page and r["kind"] == "loaded", RECOVERY_TIMEOUT,
                               f"the {page} page to load again", since=since)


def bridge_call_works(testcase, standin, page):
    done = standin.do(page, {"do": "invoke", "cmd": "buddy_hitbox", "args": {"rects": []}})
    testcase.assertEqual(done["data"]["ok"], True, done)
    testcase.assertIsNone(done["data"]["value"])


class WebProcessKilled(harness.SessionTestCase):
    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.shell = cls.session.shell()
        cls.shell.start()
        cls.main = cls.shell.window("Zunri", timeout=START_TIMEOUT)
        for page in ("main", "buddy"):
            cls.standin.wait_loaded(page)

    def test_both_pages_come_back_with_a_working_bridge_after_their_web_process_is_killed(self):
        for round_ in range(2):  # a second kill soon after the first is recovered as well
            with self.subTest(round=round_):
                victims = harness.wait_until(lambda: web_processes(self.shell.pid), 20, "the shell's web process")
                since = self.standin.report_count()
                killed = time.monotonic()
                for victim in victims:
                    os.kill(victim, signal.SIGKILL)
                for page in ("main", "buddy"):
                    loaded(self.standin, page, since)
                print(f"round {round_}: both pages loaded again {time.monotonic() - killed:.1f} s after the kill")
                self.assertTrue(self.shell.process.running())
                self.assertNotIn(victims[0], web_processes(self.shell.pid))
                for page in ("main", "buddy"):
                    bridge_call_works(self, self.standin, page)
        self.assertIn("the web process of the main window crashed or was killed", self.shell.process.output())
        self.assertEqual(self.standin.page_errors(), [])

    def test_the_main_window_still_hides_on_close_after_a_kill(self):
        # The window code outside the web view is untouched by the kill: a close request still hides.
        display = self.session.display
        since = self.standin.report_count()
        for victim in web_processes(self.shell.pid):
            os.kill(victim, signal.SIGKILL)
        loaded(self.standin, "main", since)
        display.hide_by_close_request(self.main)
        self.assertTrue(self.shell.process.running())


class ServiceUnreachableAtStart(harness.SessionTestCase):
    @classmethod
    def start_session(cls):
        # The port is held for this test, with nothing listening on it yet.
        cls.standin = cls.session.start_standin(start=False)
        cls.shell = cls.session.shell()
        cls.started = time.monotonic()
        cls.shell.start()
        cls.main = cls.shell.window("Zunri", timeout=START_TIMEOUT)

    def shows_unreachable_page(self):
        display = self.session.display
        info = display.info(self.main)
        if info.get("map_state") != "IsViewable":
            return None
        area = (info["x"], info["y"], info["width"], info["height"])
        shot = display.screenshot(os.path.join(self.session.dir, "unreachable.ppm"))
        background = shot.count(UNREACHABLE_BACKGROUND, area, tolerance=6)
        card = shot.count(UNREACHABLE_CARD, area, tolerance=6)
        return background > 0.5 * area[2] * area[3] and card > 2000

    def test_the_windows_say_so_and_load_the_service_by_themselves_once_it_is_up(self):
        harness.wait_until(self.shows_unreachable_page, 60, "the main window to show the shell's can't-reach page")
        self.assertIn("could not load", self.shell.process.output())
        # Past the update task's first check, which found no service and stays quiet until its next turn.
        wait = UPDATE_FIRST_CHECK + 5 - (time.monotonic() - self.started)
        if wait > 0:
            time.sleep(wait)
        self.assertTrue(self.shows_unreachable_page())
        self.standin.start()
        up = time.monotonic()
        for page in ("main", "buddy"):
            self.standin.wait_loaded(page)
        print(f"both pages loaded {time.monotonic() - up:.1f} s after the service came up")
        for page in ("main", "buddy"):
            bridge_call_works(self, self.standin, page)
        harness.wait_until(lambda: not self.shows_unreachable_page(), 30, "the can't-reach page to give way to the service's")
        # The update task kept its schedule: no check since the service came up, no prompt.
        self.assertEqual([r for r in self.standin.requests() if r["path"].startswith("/desktop/")], [])
        self.assertEqual(self.session.display.windows(name="^Zunri update$"), [])
        self.assertEqual(self.standin.page_errors(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
