"""The shell in a Wayland session: a headless Weston with XWayland, and the variables such a
session sets (WAYLAND_DISPLAY, DISPLAY of XWayland, and GDK_BACKEND=wayland as some sessions
export it). The shell runs as an X11 client of XWayland: it starts, both pages load and report
ready through the bridge, and the page's commands show and hide the buddy window. Weston's
headless backend has no seat, so nothing here clicks or types."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import START_TIMEOUT  # noqa: E402


class WestonDisplay(harness.Display):
    """A headless Weston compositor with XWayland; X11 tools reach it through XWayland."""

    def __init__(self, logdir):
        self.logdir = logdir
        self.width, self.height = 1024, 640
        self.processes = []
        self.runtime = os.path.join(logdir, "weston-runtime")
        os.makedirs(self.runtime, mode=0o700)
        env = dict(os.environ)
        env["XDG_RUNTIME_DIR"] = self.runtime
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"):
            env.pop(name, None)
        self.weston = harness.Process("weston", ["weston", "--backend=headless-backend.so", "--xwayland",
                                                 "--use-pixman", "--socket=zunri-wayland", "--idle-time=0",
                                                 f"--width={self.width}", f"--height={self.height}"],
                                      env, logdir)
        self.processes.append(self.weston)
        self.wayland_display = os.path.join(self.runtime, "zunri-wayland")

        def x_display():
            if not self.weston.running():
                raise AssertionError("weston ended:\n" + self.weston.output())
            found = re.search(r"xserver listening on display (:\d+)", self.weston.output())
            return found and found.group(1)
        try:
            self.name = harness.wait_until(x_display, 30, "weston to open its XWayland display")
            harness.wait_until(lambda: os.path.exists(self.wayland_display), 10, "weston's Wayland socket")
        except BaseException:
            self.stop()
            raise

    def env(self):
        env = super().env()
        # An absolute path: the shell's own XDG_RUNTIME_DIR is a private folder.
        env["WAYLAND_DISPLAY"] = self.wayland_display
        env["XDG_SESSION_TYPE"] = "wayland"
        return env


@unittest.skipUnless(shutil.which("weston") and shutil.which("Xwayland"), "weston and Xwayland are not installed")
class WaylandSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = harness.shell_skip_reason()
        if reason:
            raise unittest.SkipTest(reason)
        cls.dir = tempfile.mkdtemp(prefix="zunri-e2e-wayland-")
        cls.display = cls.standin = None
        try:
            cls.display = WestonDisplay(cls.dir)
            cls.standin = harness.StandIn(cls.dir)
            cls.shell = harness.Shell(cls.display, os.path.join(cls.dir, "shell"), {"GDK_BACKEND": "wayland"})
            cls.shell.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for process in (cls.display.processes if cls.display else []) + ([cls.standin.process] if cls.standin else []):
            print(f"--- {process.name} (pid {process.pid}) ---\n{process.output()[-6000:]}")
        if cls.display:
            cls.display.stop()
        if cls.standin:
            cls.standin.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_both_pages_load_and_the_buddy_shows_and_hides(self):
        standin, display = self.standin, self.display
        for page in ("main", "buddy"):
            standin.wait_loaded(page)
        main = self.shell.window("Zunri", timeout=START_TIMEOUT)
        buddy = self.shell.window("Zunri buddy")
        # Both are X11 windows of XWayland: the shell chose GDK's X11 backend over GDK_BACKEND.
        harness.wait_until(lambda: display.viewable(main), 20, "the main window to be shown")
        self.assertFalse(display.viewable(buddy))
        state = standin.do("main", {"do": "state"})["data"]
        self.assertTrue(state["ok"], state)
        if not state["value"]["bridge"]:
            self.skipTest("the shell's page bridge is not in this build")
        for visible in (True, False, True):
            done = standin.do("buddy", {"do": "invoke", "cmd": "buddy_show", "args": {"visible": visible}})
            self.assertTrue(done["data"]["ok"], done)
            harness.wait_until(lambda: display.viewable(buddy) == visible, 20, f"the buddy's visibility to be {visible}")
        done = standin.do("buddy", {"do": "invoke", "cmd": "buddy_hitbox", "args": {"rects": [[0, 0, 10, 10]]}})
        self.assertTrue(done["data"]["ok"], done)
        self.assertTrue(self.shell.process.running(), self.shell.process.output())
        self.assertEqual(standin.page_errors(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
