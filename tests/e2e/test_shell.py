"""The zunri process under Xvfb against the stand-in service: the main window and its page, its
navigation and new-window rules, hide-on-close, and the buddy overlay."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import START_TIMEOUT  # noqa: E402


MAIN_BLOCK = (0x20, 0xa0, 0x60)   # the stand-in main page's block
AVATAR = (0xe0, 0x40, 0xa0)       # the stand-in buddy page's avatar
BENEATH = (0xf0, 0xc8, 0x00)      # a window placed under the buddy
BUDDY_SIZE = (520, 440)


def buddy_position(display):
    """Bottom-right corner of the primary monitor, 24 px from its right and 48 px from its bottom."""
    return (display.width - BUDDY_SIZE[0] - 24, display.height - BUDDY_SIZE[1] - 48)


class ShellTestCase(harness.SessionTestCase):
    """Starts a display, the stand-in and the shell once per class."""

    wm = False
    compositor = False
    standin_args = ()  # further options of the stand-in service

    @classmethod
    def session_options(cls):
        return {"wm": cls.wm, "compositor": cls.compositor}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin(args=cls.standin_args)
        cls.before_shell()
        cls.shell = cls.session.shell()
        cls.shell.install_url_recorder()
        cls.shell.start()
        cls.main = cls.shell.window("Zunri", timeout=START_TIMEOUT)
        cls.main_loaded = cls.standin.wait_loaded("main")

    @classmethod
    def before_shell(cls):
        pass

    def assertNoPageErrors(self):
        self.assertEqual(self.standin.page_errors(), [])

    def main_state(self):
        return self.standin.do("main", {"do": "state"})

    def main_geometry(self):
        return self.session.display.info(self.main)

    def click_main_centre(self):
        info = self.main_geometry()
        self.session.display.click(info["x"] + info["width"] // 2, info["y"] + info["height"] // 2)

    def shell_windows(self):
        return sorted(self.session.display.windows(pid=self.shell.pid))


class MainWindowAndRules(ShellTestCase):
    def test_window_class_is_the_desktop_entrys(self):
        # Docks group the running windows under the launcher by this class.
        entry = os.path.join(harness.SOURCE_DIR, "packaging", "linux", "app.zunri.desktop.desktop")
        with open(entry) as f:
            [wm_class] = [line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass=")]
        out = self.session.display.run(["xprop", "-id", str(self.main), "WM_CLASS"]).stdout
        self.assertEqual(out.strip(), f'WM_CLASS(STRING) = "zunri", "{wm_class}"')

    def test_window_titled_zunri_shows_the_main_page(self):
        display = self.session.display
        info = harness.wait_until(lambda: (lambda i: i if i["map_state"] == "IsViewable" else None)(self.main_geometry()),
                                  20, "the main window to be viewable")
        self.assertGreaterEqual((info["width"], info["height"]), (900, 600))
        # The page's block fills the window below its 64 px header: most of the window's pixels
        # must carry its colour once painted.
        area = (info["x"], info["y"] + 64, info["width"], info["height"] - 64)
        shot = harness.wait_until(
            lambda: (lambda s: s if s.count(MAIN_BLOCK, area) > 0.9 * area[2] * area[3] else None)(
                display.screenshot(os.path.join(self.session.dir, "main.ppm"))),
            30, "the main page's block to be painted in the window")
        self.assertTrue(harness.near(shot.pixel(info["x"] + info["width"] // 2, info["y"] + info["height"] // 2), MAIN_BLOCK))
        self.assertNoPageErrors()

    def test_navigation_to_another_host_is_cancelled_and_opened_by_the_default_handler(self):
        url = "https://example.org/zunri-e2e/navigate?n=1"
        before = self.standin.request_count()
        done = self.standin.do("main", {"do": "navigate", "url": url})
        load = done["load"]
        harness.wait_until(lambda: url in self.shell.recorded_urls(), 20, "the default handler to receive " + url)
        # The page was not replaced: the same load still answers, at the same address.
        state = self.main_state()
        self.assertEqual(state["load"], load)
        self.assertEqual(state["data"]["value"]["href"], self.standin.origin + "/web/")
        self.assertEqual([r["path"] for r in self.standin.requests(before) if r["path"] == "/web/"], [])
        self.assertNoPageErrors()

    def test_navigation_within_the_service_host_stays_in_the_window(self):
        before_reports = self.standin.report_count()
        self.standin.do("main", {"do": "navigate", "url": "/web/links?from=e2e"})
        self.standin.wait_report(lambda r: r["page"] == "links" and r["kind"] == "loaded", 30,
                                 "the link page to load in the main window", since=before_reports)
        self.standin.do("links", {"do": "navigate", "url": "/web/"})
        self.standin.wait_report(lambda r: r["page"] == "main" and r["kind"] == "loaded", 30,
                                 "the main page to load again", since=before_reports)
        self.assertNotIn("/web/links", " ".join(self.shell.recorded_urls()))
        self.assertNoPageErrors()

    def check_new_window_goes_to_the_default_handler(self, arm):
        url = arm["url"]
        windows = self.shell_windows()
        visible = self.session.display.windows(visible_only=True, name="")
        self.assertTrue(self.standin.do("main", arm)["data"]["ok"])
        before = self.standin.report_count()
        # A click can be lost on a loaded machine (the engine still busy with the new layout):
        # click again until the page saw one, a few times at most.
        for attempt in range(3):
            self.click_main_centre()
            try:
                self.standin.wait_report(lambda r: r["kind"] == "armed-click", 5, "the click", since=before)
                break
            except AssertionError:
                if attempt == 2:
                    raise AssertionError("three clicks on the armed page never reached it")
        harness.wait_until(lambda: url in self.shell.recorded_urls(), 20, "the default handler to receive " + url)
        self.standin.do("main", {"do": "disarm"})
        # No window appeared, hidden or shown, and the main page is still the one loaded.
        self.assertEqual(self.shell_windows(), windows)
        self.assertEqual(sorted(self.session.display.windows(visible_only=True, name="")), sorted(visible))
        self.assertEqual(self.main_state()["data"]["value"]["href"], self.standin.origin + "/web/")
        self.assertNoPageErrors()

    def test_window_open_is_refused_and_opened_by_the_default_handler(self):
        self.check_new_window_goes_to_the_default_handler(
            {"do": "arm-open", "url": "https://example.org/zunri-e2e/window-open"})

    def test_window_open_of_a_service_page_also_goes_to_the_default_handler(self):
        self.check_new_window_goes_to_the_default_handler(
            {"do": "arm-open", "url": self.standin.origin + "/web/links?opened=1"})

    def test_target_blank_link_is_refused_and_opened_by_the_default_handler(self):
        self.check_new_window_goes_to_the_default_handler(
            {"do": "arm-link", "url": "https://example.org/zunri-e2e/blank", "target": "_blank"})

    def test_buddy_window_exists_hidden_at_the_computed_position(self):
        buddy = self.shell.window("Zunri buddy")
        info = self.session.display.info(buddy)
        self.assertEqual(info["map_state"], "IsUnMapped")
        self.assertEqual((info["x"], info["y"], info["width"], info["height"]),
                         buddy_position(self.session.display) + BUDDY_SIZE)
        self.assertEqual(info["depth"], 32)  # a visual with alpha, so what the page leaves empty is see-through
        # The buddy page runs in it although it is hidden.
        self.standin.wait_loaded("buddy")
        self.assertNoPageErrors()

    def test_buddy_view_refuses_the_main_page_address(self):
        loaded = self.standin.wait_loaded("buddy")
        before = self.standin.request_count()
        self.standin.do("buddy", {"do": "navigate", "url": self.standin.origin + "/web/"})
        # The engine decides navigations in the order they are asked for: had the main page
        # address been allowed, its request would reach the service before this later one to
        # the buddy's own address (which is allowed) does.
        time.sleep(3)
        self.standin.do("buddy", {"do": "navigate", "url": self.standin.origin + "/web/?buddy=desktop&probe=1"})
        harness.wait_until(lambda: any(r["query"] == "buddy=desktop&probe=1" for r in self.standin.requests(before)),
                           30, "the buddy page's own address to load")
        self.assertEqual([r for r in self.standin.requests(before) if r["path"] == "/web/" and r["query"] == ""], [])
        self.assertNotIn(self.standin.origin + "/web/", self.shell.recorded_urls())
        self.assertTrue(loaded)
        self.assertNoPageErrors()


class MainWindowClose(ShellTestCase):
    def test_close_request_hides_the_main_window_and_the_process_stays(self):
        display = self.session.display
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be viewable")
        buddy = self.shell.window("Zunri buddy")
        display.close_request(self.main)
        harness.wait_until(lambda: not display.viewable(self.main), 20, "the main window to hide")
        # Still there, hidden, with its page alive; the process and the buddy window stay.
        time.sleep(2)
        self.assertTrue(self.shell.process.running())
        self.assertIn(self.main, self.shell_windows())
        self.assertIn(buddy, self.shell_windows())
        self.assertFalse(display.viewable(self.main))
        self.assertEqual(self.main_state()["data"]["value"]["page"], "main")


class BuddyOverlayComposited(ShellTestCase):
    compositor = True

    @classmethod
    def before_shell(cls):
        # A plain window under the buddy's corner, painted in one colour.
        image = os.path.join(cls.session.dir, "beneath.png")
        subprocess.run(["convert", "-size", "800x700", "xc:#f0c800", image], check=True)
        display = cls.session.display
        display.start("beneath", ["display", "-title", "beneath", "-geometry", "+1100+350", image])
        harness.wait_until(lambda: display.windows(name="^beneath$", visible_only=True), 20, "the window beneath")

    def test_empty_areas_of_the_shown_buddy_show_what_lies_beneath(self):
        state = self.main_state()["data"]["value"]
        if not state["bridge"]:
            self.skipTest("the shell's page bridge is not in this build, so the page cannot call buddy_show")
        display = self.session.display
        buddy = self.shell.window("Zunri buddy")
        self.standin.wait_loaded("buddy")
        before = self.standin.report_count()
        # What the tray's buddy item does: the page event, answered by the page with buddy_show.
        self.standin.do("main", {"do": "event", "type": "zunri-desktop", "detail": "toggle-buddy"})
        shown = self.standin.wait_report(lambda r: r["kind"] == "buddy-show", 20, "the page's buddy_show", since=before)
        self.assertEqual(shown["data"], {"visible": True, "ok": True})
        harness.wait_until(lambda: display.viewable(buddy), 20, "the buddy window to be shown")
        info = display.info(buddy)
        self.assertEqual((info["x"], info["y"], info["width"], info["height"]),
                         buddy_position(display) + BUDDY_SIZE)
        # The avatar: a 160 px circle 40 px from the window's right and bottom edges.
        avatar_centre = (info["x"] + BUDDY_SIZE[0] - 40 - 80, info["y"] + BUDDY_SIZE[1] - 40 - 80)
        empty_spots = [(info["x"] + 20, info["y"] + 20), (info["x"] + 200, info["y"] + 150),
                       (info["x"] + 20, info["y"] + BUDDY_SIZE[1] - 20)]

        def composited():
            shot = display.screenshot(os.path.join(self.session.dir, "buddy.ppm"))
            if not harness.near(shot.pixel(*avatar_centre), AVATAR):
                return None
            return shot
        shot = harness.wait_until(composited, 30, "the avatar to be painted")
        for spot in empty_spots:
            self.assertTrue(harness.near(shot.pixel(*spot), BENEATH), f"{spot}: {shot.pixel(*spot)}")
        self.assertNoPageErrors()


if __name__ == "__main__":
    unittest.main(verbosity=2)
