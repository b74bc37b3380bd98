"""Window geometry remembered across runs in .window-state.json, under a window manager
(openbox): written at "Quit Zunri", restored at the next start."""

import ctypes
import json
import os
import random
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import choose_menu_item, find_tray_icon, quit_via_tray  # noqa: E402

FIELDS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]


def main_record(**fields):
    """A main-window record as the shell writes it: 1000x700 at (200, 150), shown, not maximized."""
    base = {"width": 1000, "height": 700, "x": 200, "y": 150, "prev_x": 200, "prev_y": 150, "maximized": False,
            "visible": True, "decorated": True, "fullscreen": False}
    base.update(fields)
    return base


class WindowState(harness.SessionTestCase):
    @classmethod
    def session_options(cls):
        return {"wm": True, "tray": True}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.shell = cls.session.shell()
        cls.state_file = cls.shell.window_state_file

    def write_state(self, main):
        """The file a previous run left: this main-window record (each test sets its own start)."""
        self.shell.write_window_state({"main": main})

    def tearDown(self):
        # A test that failed half-way must not leave its shell running into the next one.
        if self.shell.process and self.shell.process.running():
            self.shell.process.stop()

    def set_maximized(self, window, on):
        """Asks the window manager to maximize or restore the window (_NET_WM_STATE)."""
        display = self.session.display
        xlib = display._xlib()
        dpy = xlib.XOpenDisplay(display.name.encode())
        try:
            event = harness.XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = xlib.XInternAtom(dpy, b"_NET_WM_STATE", 0)
            event.xclient.format = 32
            event.xclient.data[0] = 1 if on else 0
            event.xclient.data[1] = xlib.XInternAtom(dpy, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
            event.xclient.data[2] = xlib.XInternAtom(dpy, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
            event.xclient.data[3] = 1
            root = ctypes.c_ulong(ctypes.cdll.LoadLibrary("libX11.so.6").XDefaultRootWindow(ctypes.c_void_p(dpy)))
            mask = (1 << 20) | (1 << 19)  # SubstructureRedirect | SubstructureNotify
            xlib.XSendEvent(dpy, root.value, 0, mask, ctypes.byref(event))
            xlib.XFlush(dpy)
        finally:
            xlib.XCloseDisplay(dpy)

    def start(self):
        self.shell.start()
        main = self.shell.main_window()
        harness.wait_until(lambda: self.session.display.viewable(main), 30, "the main window to show")
        find_tray_icon(self.shell)
        time.sleep(1)  # let the window manager settle the placement
        return main

    def quit(self):
        self.assertEqual(quit_via_tray(self.shell), 0, self.shell.process.output())

    def saved(self):
        with open(self.state_file) as f:
            text = f.read()
        data = json.loads(text)
        for record in data.values():
            self.assertEqual(list(record), FIELDS)
        return data, text

    def maximized(self, window):
        out = self.session.display.run(["xprop", "-id", str(window), "_NET_WM_STATE"], check=False).stdout
        return "_NET_WM_STATE_MAXIMIZED_VERT" in out and "_NET_WM_STATE_MAXIMIZED_HORZ" in out

    def test_first_run_writes_one_record_per_window_at_quit(self):
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        main = self.start()
        info = self.session.display.info(main)
        self.quit()
        data, text = self.saved()
        self.assertEqual(set(data), {"main", "buddy"})
        self.assertEqual((data["main"]["width"], data["main"]["height"]), (info["width"], info["height"]))
        self.assertFalse(text.endswith("\n"))
        self.assertIn('\n  "main": {\n    "width": ', text)

    def test_moved_and_resized_main_window_comes_back_there(self):
        display = self.session.display
        main = self.start()
        display.run(["xdotool", "windowsize", "--sync", str(main), "1000", "700"])
        display.run(["xdotool", "windowmove", "--sync", str(main), "200", "150"])
        time.sleep(1)
        before = display.info(main)
        self.quit()
        data, _ = self.saved()
        self.assertEqual((data["main"]["width"], data["main"]["height"]), (1000, 700))
        main = self.start()
        after = display.info(main)
        self.assertEqual((after["width"], after["height"]), (1000, 700))
        self.assertEqual((after["x"], after["y"]), (before["x"], before["y"]))
        self.quit()

    def test_quit_maximized_comes_back_at_the_old_position_sized_and_maximized(self):
        display = self.session.display
        self.write_state(main_record())
        main = self.start()
        before = display.info(main)
        data_before, _ = self.saved()
        self.set_maximized(main, True)
        harness.wait_until(lambda: self.maximized(main), 20, "the main window to be maximized")
        time.sleep(1)
        self.quit()
        data, _ = self.saved()
        record = data["main"]
        self.assertTrue(record["maximized"])
        self.assertEqual((record["width"], record["height"]), (1000, 700))
        # prev_x/prev_y hold the position from before maximizing, not the maximized corner. Under
        # openbox a restored window can report its outer corner one pixel off (the frame extents
        # arrive after the first placement), so the saved and the reported corner may differ by 1.
        for prev, saved in ((record["prev_x"], data_before["main"]["x"]), (record["prev_y"], data_before["main"]["y"])):
            self.assertLessEqual(abs(prev - saved), 1, (record, data_before["main"]))
        main = self.start()
        harness.wait_until(lambda: self.maximized(main), 20, "the main window to be maximized again")
        self.set_maximized(main, False)
        harness.wait_until(lambda: not self.maximized(main), 20, "the main window to be restored")
        harness.wait_until(lambda: (display.info(main)["width"], display.info(main)["height"]) == (1000, 700), 20,
                           "the saved size under the maximized state")
        # Un-maximizing returns the window to where the start placed it, (prev_x, prev_y): where it
        # was before it was maximized in the first run (client corners, so the frame cancels out).
        after = display.info(main)
        self.assertEqual((after["x"], after["y"]), (before["x"], before["y"]), record)
        self.quit()

    def test_rectangle_on_no_monitor_gets_its_size_but_not_its_position(self):
        self.write_state(main_record(width=900, height=600, x=5000, y=4000, prev_x=5000, prev_y=4000))
        display = self.session.display
        main = self.start()
        info = display.info(main)
        self.assertEqual((info["width"], info["height"]), (900, 600))
        self.assertLess(info["x"], display.width)
        self.assertLess(info["y"], display.height)
        self.quit()

    def test_killing_the_shell_during_saves_never_leaves_a_broken_file(self):
        self.write_state(main_record())
        rng = random.Random(7)
        for round_ in range(4):
            self.start()
            choose_menu_item(self.shell, find_tray_icon(self.shell), "Quit Zunri")
            time.sleep(rng.uniform(0.0, 0.3))
            try:
                os.kill(self.shell.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.shell.process.wait(20)
            data, _ = self.saved()  # parses, with every field in order
            self.assertIn("main", data, f"round {round_}")
        folder = os.path.dirname(self.state_file)
        print("left in the folder:", sorted(os.listdir(folder)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
