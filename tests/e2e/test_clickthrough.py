"""The buddy's click-through, end to end: the buddy page reports its avatar's rectangle, clicks
on the avatar reach the buddy page and clicks elsewhere reach the window beneath; an empty list
lets every click through; pressing and moving on the avatar moves the buddy window. A click on
the rectangle's edge reaches the buddy, one pixel beyond falls through, and a click right after
the pointer left the avatar falls through at once."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_shell import BUDDY_SIZE, ShellTestCase  # noqa: E402


class ClickThrough(harness.BuddyClicks, ShellTestCase):
    wm = True  # keep-above and the move loop need a window manager

    @classmethod
    def before_shell(cls):
        cls.beneath = harness.WindowBeneath(cls.session.display)

    def avatar_clicks(self, since):
        return [r for r in self.standin.reports(since) if r["page"] == "buddy" and r["kind"] == "avatar-click"]

    def latest_hitbox(self):
        reports = [r for r in self.standin.reports() if r["page"] == "buddy" and r["kind"] == "hitbox"]
        return reports[-1]["data"] if reports else None

    def buddy_and_rect(self):
        """The shown buddy window, its geometry and the avatar's rectangle as the page reports it
        now (an earlier test may have dragged the window)."""
        display = self.session.display
        if display.viewable(self.main):
            display.hide_by_close_request(self.main)
        buddy = self.show_buddy()
        before = self.standin.report_count()
        self.standin.do("buddy", {"do": "hitbox-resend"})
        report = self.standin.wait_report(lambda r: r["page"] == "buddy" and r["kind"] == "hitbox", 20,
                                          "the buddy page to report its rectangle", since=before)
        self.assertTrue(report["data"]["ok"], report)
        [rect] = report["data"]["rects"]
        return buddy, display.info(buddy), rect

    def show_buddy(self):
        display = self.session.display
        buddy = self.shell.window("Zunri buddy")
        self.standin.wait_loaded("buddy")
        done = self.standin.do("buddy", {"do": "invoke", "cmd": "buddy_show", "args": {"visible": True}})
        self.assertEqual(done["data"], {"id": done["data"]["id"], "ok": True, "value": None})
        harness.wait_until(lambda: display.viewable(buddy), 20, "the buddy window to be shown")
        return buddy

    def test_clicks_fall_through_outside_the_avatar_and_the_avatar_moves_the_buddy(self):
        state = self.main_state()["data"]["value"]
        if not state["bridge"]:
            self.skipTest("the shell's page bridge is not in this build, so the page cannot call buddy_show")
        display = self.session.display
        # The main window out of the way: its close button only hides it.
        display.hide_by_close_request(self.main)
        buddy = self.show_buddy()

        # The avatar's rectangle, as the page reported it (logical = physical pixels at scale 1).
        hitbox = harness.wait_until(lambda: (self.latest_hitbox() or {}).get("ok") and self.latest_hitbox(), 20,
                                    "the buddy page to report its rectangle")
        [rect] = hitbox["rects"]
        self.assertEqual((rect["w"], rect["h"]), (160, 160))
        info = display.info(buddy)
        centre = (info["x"] + int(rect["x"] + rect["w"] / 2), info["y"] + int(rect["y"] + rect["h"] / 2))
        outside = (info["x"] + 30, info["y"] + 30)

        # On the avatar: the buddy page gets the click, the window beneath does not.
        before, beneath = self.standin.report_count(), self.beneath.clicks()
        self.click(*centre)
        harness.wait_until(lambda: self.avatar_clicks(before), 15, "the avatar to be clicked")
        self.assertEqual(self.beneath.clicks(), beneath)

        # Beside the avatar, inside the buddy window: the click falls through.
        before, beneath = self.standin.report_count(), self.beneath.clicks()
        self.click(*outside)
        harness.wait_until(lambda: self.beneath.clicks() == beneath + 1, 15, "the click to reach the window beneath")
        self.assertEqual(self.avatar_clicks(before), [])

        # With an empty list every click falls through, the avatar's too.
        done = self.standin.do("buddy", {"do": "invoke", "cmd": "buddy_hitbox", "args": {"rects": []}})
        self.assertTrue(done["data"]["ok"], done)
        display.run(["xdotool", "mousemove", str(outside[0]), str(outside[1])])
        before, beneath = self.standin.report_count(), self.beneath.clicks()
        self.click(*centre)
        harness.wait_until(lambda: self.beneath.clicks() == beneath + 1, 15, "the click to reach the window beneath")
        self.assertEqual(self.avatar_clicks(before), [])

        # The page reports its rectangle again; pressing and moving on the avatar drags the buddy.
        self.standin.do("buddy", {"do": "hitbox-resend"})
        display.run(["xdotool", "mousemove", str(centre[0]), str(centre[1])])
        time.sleep(harness.SETTLE)
        before = self.standin.report_count()
        display.run(["xdotool", "mousedown", "1"])
        self.standin.wait_report(lambda r: r["page"] == "buddy" and r["kind"] == "drag", 15,
                                 "the page's buddy_drag", since=before)
        for step in range(1, 11):
            display.run(["xdotool", "mousemove", str(centre[0] - 30 * step), str(centre[1] - 20 * step)])
            time.sleep(0.05)
        display.run(["xdotool", "mouseup", "1"])
        moved = harness.wait_until(lambda: (lambda i: i if (i["x"], i["y"]) != (info["x"], info["y"]) else None)(
            display.info(buddy)), 15, "the buddy window to move")
        self.assertLess(moved["x"], info["x"] - 100)
        self.assertLess(moved["y"], info["y"] - 60)
        self.assertEqual((moved["width"], moved["height"]), BUDDY_SIZE)
        self.assertNoPageErrors()

    def test_edges_are_inside_and_one_pixel_beyond_falls_through(self):
        if not self.main_state()["data"]["value"]["bridge"]:
            self.skipTest("the shell's page bridge is not in this build, so the page cannot call buddy_show")
        _, info, rect = self.buddy_and_rect()
        # The page's rectangle has whole-pixel edges at scale 1; its corners lie outside the round
        # avatar, so a press there reaches the page without starting a drag.
        left, top = info["x"] + int(rect["x"]), info["y"] + int(rect["y"])
        right, bottom = info["x"] + int(rect["x"] + rect["w"]), info["y"] + int(rect["y"] + rect["h"])
        for x, y in ((left, top), (right, bottom), (right, top), (left, bottom)):
            with self.subTest(inside=(x, y)):
                self.assertClickReachesBuddy(x, y)
        for x, y in ((left - 1, top), (left, top - 1), (right + 1, bottom), (right, bottom + 1)):
            with self.subTest(outside=(x, y)):
                self.assertClickFallsThrough(x, y)
        self.assertNoPageErrors()

    def test_fast_move_off_the_avatar_then_click_falls_through(self):
        if not self.main_state()["data"]["value"]["bridge"]:
            self.skipTest("the shell's page bridge is not in this build, so the page cannot call buddy_show")
        display = self.session.display
        _, info, rect = self.buddy_and_rect()
        centre = (info["x"] + int(rect["x"] + rect["w"] / 2), info["y"] + int(rect["y"] + rect["h"] / 2))
        outside = (info["x"] + 30, info["y"] + 30)
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                display.run(["xdotool", "mousemove", str(centre[0]), str(centre[1])])
                time.sleep(harness.SETTLE)  # the pointer rests on the avatar: the buddy takes clicks there
                before, beneath = self.standin.report_count(), self.beneath.clicks()
                # One command: the click follows the move with no pause between them.
                display.run(["xdotool", "mousemove", str(outside[0]), str(outside[1]), "click", "1"])
                harness.wait_until(lambda: self.beneath.clicks() == beneath + 1, 15,
                                   "the click right after the move to reach the window beneath")
                self.assertEqual(self.buddy_presses(before), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
