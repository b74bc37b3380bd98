"""Clicks on the buddy and what receives them: a window under everything counts the clicks that
fall through, and the buddy page reports the presses it takes."""

import re
import time

from .common import wait_until

SETTLE = 0.5  # a pointer move reaching the windows (and the shell's reaction to it) on a loaded machine


class WindowBeneath:
    """A window as large as the screen, under everything, that counts the clicks it receives."""

    def __init__(self, display):
        self.process = display.start("beneath", ["stdbuf", "-oL", "xev", "-name", "beneath", "-event", "button",
                                                 "-geometry", f"{display.width}x{display.height}+0+0"])
        wait_until(lambda: display.windows(name="^beneath$", visible_only=True), 20, "the window beneath")

    def clicks(self):
        return len(re.findall(r"ButtonPress event", self.process.output()))


class BuddyClicks:
    """Click assertions for a test case with `session`, `standin` and `beneath` (a WindowBeneath):
    a click inside the page's rectangles reaches the page alone, one outside reaches the window
    beneath alone."""

    def buddy_presses(self, since):
        return [r for r in self.standin.reports(since) if r["page"] == "buddy" and r["kind"] == "buddy-press"]

    def click(self, x, y):
        """Moves the pointer there, lets the shell react to the move, clicks, and lets the click land."""
        display = self.session.display
        display.run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(SETTLE)
        display.run(["xdotool", "click", "1"])
        time.sleep(SETTLE)

    def assertClickReachesBuddy(self, x, y, target=None):
        """`target`: the page element the press names, when the page reports one."""
        before, beneath = self.standin.report_count(), self.beneath.clicks()
        self.click(x, y)
        presses = wait_until(lambda: self.buddy_presses(before), 15, f"the buddy page to receive the click at {x},{y}")
        if target is not None:
            self.assertEqual([press["data"]["target"] for press in presses], [target])
        self.assertEqual(self.beneath.clicks(), beneath, f"the click at {x},{y} also reached the window beneath")

    def assertClickFallsThrough(self, x, y):
        before, beneath = self.standin.report_count(), self.beneath.clicks()
        self.click(x, y)
        wait_until(lambda: self.beneath.clicks() == beneath + 1, 15, f"the click at {x},{y} to reach the window beneath")
        self.assertEqual(self.buddy_presses(before), [], f"the buddy page received the click at {x},{y}")
