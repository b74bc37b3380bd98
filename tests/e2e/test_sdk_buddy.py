"""The page API's reference buddy page (sdk/buddy.html on sdk/zunri-desktop.js), served by the
stand-in as the buddy page, drives the real shell: it shows itself with only its avatar painted,
the avatar takes clicks and every other spot of the window lets them through, pressing and
moving on the avatar drags the window. When the service goes away the buddy shows no
"can't reach Zunri" card: it paints nothing and lets every click through while the main window
keeps the card; once the service is back the page takes its place again."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import START_TIMEOUT  # noqa: E402
from test_recovery import UNREACHABLE_BACKGROUND, UNREACHABLE_CARD, web_processes  # noqa: E402
from test_shell import BUDDY_SIZE, ShellTestCase  # noqa: E402

AVATAR = (0x3a, 0x8e, 0xe6)  # the reference page's avatar


class ReferenceBuddyPage(harness.BuddyClicks, ShellTestCase):
    wm = True          # keep-above and the move loop need a window manager
    compositor = True  # so that what the page leaves empty shows what lies beneath
    standin_args = ("--buddy-page", "reference")

    @classmethod
    def before_shell(cls):
        cls.beneath = harness.WindowBeneath(cls.session.display)

    @classmethod
    def start_session(cls):
        super().start_session()
        # The main window out of the way (its close button only hides it): the buddy's corner
        # then lies over the window beneath alone.
        harness.wait_until(lambda: cls.session.display.viewable(cls.main), 20, "the main window to be viewable")
        cls.session.display.hide_by_close_request(cls.main)
        cls.buddy = cls.shell.window("Zunri buddy")

    # -- what the test sees --------------------------------------------------------------------

    def shown_buddy(self):
        display = self.session.display
        harness.wait_until(lambda: display.viewable(self.buddy), START_TIMEOUT, "the page to show the buddy")
        return display.info(self.buddy)

    def avatar(self):
        """The avatar's rectangle in the window, as the page lays it out."""
        done = self.standin.do("buddy", {"do": "element-rect", "selector": "#avatar"})
        self.assertTrue(done["data"]["ok"], done)
        return done["data"]["value"]

    def spots(self, info, avatar):
        """The avatar's centre and spots of the window the page leaves empty, on the screen."""
        centre = (info["x"] + int(avatar["x"] + avatar["w"] / 2), info["y"] + int(avatar["y"] + avatar["h"] / 2))
        empty = [(info["x"] + 20, info["y"] + 20), (info["x"] + 200, info["y"] + 150),
                 (info["x"] + 20, info["y"] + BUDDY_SIZE[1] - 20),
                 (info["x"] + int(avatar["x"]) - 15, info["y"] + int(avatar["y"] + avatar["h"] / 2))]
        return centre, empty

    def screen_beneath(self, shot):
        """The colour of the window beneath, far from the buddy."""
        return shot.pixel(300, 500)

    # -- the cases ------------------------------------------------------------------------------

    def test_a_the_page_shows_itself_with_only_its_avatar_painted(self):
        display = self.session.display
        # Nobody but the page asked for it: the stand-in's main page shows the buddy only when told.
        info = self.shown_buddy()
        self.assertEqual([r for r in self.standin.reports() if r["page"] == "main" and r["kind"] == "buddy-show"], [])
        self.assertEqual((info["width"], info["height"]), BUDDY_SIZE)
        centre, empty = self.spots(info, self.avatar())

        def painted():
            shot = display.screenshot(os.path.join(self.session.dir, "reference-buddy.ppm"))
            return shot if harness.near(shot.pixel(*centre), AVATAR) else None
        shot = harness.wait_until(painted, 30, "the avatar to be painted")
        beneath = self.screen_beneath(shot)
        self.assertFalse(harness.near(beneath, AVATAR))
        for spot in empty:
            self.assertTrue(harness.near(shot.pixel(*spot), beneath), f"{spot}: {shot.pixel(*spot)}, beneath {beneath}")
        self.assertNoPageErrors()

    def test_b_the_avatar_takes_clicks_and_the_rest_lets_them_through(self):
        info = self.shown_buddy()
        avatar = self.avatar()
        self.assertEqual((avatar["w"], avatar["h"]), (160, 160))
        centre, empty = self.spots(info, avatar)
        self.assertClickReachesBuddy(*centre, target="avatar")
        for spot in empty:
            with self.subTest(spot=spot):
                self.assertClickFallsThrough(*spot)
        self.assertNoPageErrors()

    def test_c_pressing_and_moving_on_the_avatar_drags_the_buddy(self):
        display = self.session.display
        info = self.shown_buddy()
        centre, _ = self.spots(info, self.avatar())
        display.run(["xdotool", "mousemove", str(centre[0]), str(centre[1])])
        time.sleep(harness.SETTLE)
        display.run(["xdotool", "mousedown", "1"])
        time.sleep(harness.SETTLE)  # the page's buddy_drag reaches the shell while the button is down
        for step in range(1, 11):
            display.run(["xdotool", "mousemove", str(centre[0] - 30 * step), str(centre[1] - 20 * step)])
            time.sleep(0.05)
        display.run(["xdotool", "mouseup", "1"])
        moved = harness.wait_until(lambda: (lambda i: i if (i["x"], i["y"]) != (info["x"], info["y"]) else None)(
            display.info(self.buddy)), 15, "the buddy window to move")
        self.assertLess(moved["x"], info["x"] - 100)
        self.assertLess(moved["y"], info["y"] - 60)
        self.assertEqual((moved["width"], moved["height"]), BUDDY_SIZE)
        # Where it went, the avatar still takes the clicks and the rest lets them through.
        time.sleep(harness.SETTLE)
        moved = display.info(self.buddy)
        centre, empty = self.spots(moved, self.avatar())
        self.assertClickReachesBuddy(*centre, target="avatar")
        self.assertClickFallsThrough(*empty[0])
        self.assertNoPageErrors()


class BuddyWhileTheServiceIsAway(ReferenceBuddyPage):
    """The reference page shown, then the service down and the web process killed: both pages
    are loaded again and find no service."""

    def shows_the_card(self, shot, info):
        area = (info["x"], info["y"], info["width"], info["height"])
        return shot.count(UNREACHABLE_BACKGROUND, area, tolerance=6) > 0.5 * area[2] * area[3] and \
            shot.count(UNREACHABLE_CARD, area, tolerance=6) > 2000

    def test_the_buddy_paints_nothing_and_lets_clicks_through_until_its_page_is_back(self):
        display = self.session.display
        info = self.shown_buddy()
        avatar = self.avatar()
        centre, empty = self.spots(info, avatar)
        harness.wait_until(lambda: harness.near(
            display.screenshot(os.path.join(self.session.dir, "before.ppm")).pixel(*centre), AVATAR), 30,
            "the avatar to be painted")
        self.assertClickReachesBuddy(*centre, target="avatar")

        # The service goes away (its port stays held), then the pages' web process ends.
        self.standin.stop_server()
        since_kill = time.monotonic()
        for victim in harness.wait_until(lambda: web_processes(self.shell.pid), 20, "the shell's web process"):
            os.kill(victim, signal.SIGKILL)

        def failures():
            return self.shell.process.output().count("the buddy window could not load")
        harness.wait_until(lambda: failures() >= 1, 60, "the buddy page to fail to load")
        print(f"the buddy page failed to load {time.monotonic() - since_kill:.1f} s after the kill")

        # Once its first failure has been answered (the page tried again after it, and failed
        # again) and until its next try fails, the buddy stays shown and paints nothing:
        # neither the card nor the avatar.
        harness.wait_until(lambda: failures() >= 2, 60, "the buddy page to be tried again")
        area = (info["x"], info["y"], info["width"], info["height"])
        shots = 0
        deadline = time.monotonic() + 60
        while failures() < 3 and time.monotonic() < deadline:
            shot = display.screenshot(os.path.join(self.session.dir, "away.ppm"))
            beneath = self.screen_beneath(shot)
            self.assertTrue(display.viewable(self.buddy))
            self.assertFalse(self.shows_the_card(shot, info))
            self.assertEqual(shot.count(beneath, area, tolerance=6), area[2] * area[3],
                             "the buddy window painted something while its page was away")
            shots += 1
        self.assertGreater(shots, 0)
        # ... and catches no click, not even where the avatar was (no page is there to report one).
        for spot in (centre, empty[0]):
            beneath = self.beneath.clicks()
            self.click(*spot)
            harness.wait_until(lambda: self.beneath.clicks() == beneath + 1, 15,
                               f"the click at {spot} to reach the window beneath")

        # The main window keeps the card (a second launch brings it forward).
        second = harness.Process("zunri-second", [harness.EXE], self.shell.env, self.session.dir)
        self.assertEqual(second.wait(30), 0, second.output())
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")
        main = display.info(self.main)
        harness.wait_until(lambda: self.shows_the_card(display.screenshot(os.path.join(self.session.dir, "main.ppm")), main),
                           60, "the main window to show the can't-reach card")
        display.hide_by_close_request(self.main)

        # The service is back (a new server: its reports start afresh): the page is loaded
        # again, reports its avatar and shows itself.
        self.standin.start()
        self.standin.wait_loaded("buddy")
        harness.wait_until(lambda: harness.near(
            display.screenshot(os.path.join(self.session.dir, "back.ppm")).pixel(*centre), AVATAR), 60,
            "the avatar to be painted again")
        # Its rectangle reaches the shell just after it loads: a click that fell through is tried again.
        for attempt in range(10):
            before, beneath = self.standin.report_count(), self.beneath.clicks()
            self.click(*centre)
            time.sleep(1)
            if self.buddy_presses(before):
                self.assertEqual(self.beneath.clicks(), beneath)
                break
        else:
            self.fail("the avatar never took a click again")
        self.assertClickFallsThrough(*empty[0])
        self.assertNoPageErrors()

    # The reference page's own cases run in the class above.
    test_a_the_page_shows_itself_with_only_its_avatar_painted = None
    test_b_the_avatar_takes_clicks_and_the_rest_lets_them_through = None
    test_c_pressing_and_moving_on_the_avatar_drags_the_buddy = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
