"""A private X display (Xvfb, optionally openbox, picom, trayer) and what looks at it and acts
on it: windows, screenshots, the pointer and the keyboard."""

import ctypes
import os
import subprocess
import time

from .common import Process, wait_until


class Image:
    """A screenshot as RGB pixels (read from a binary PPM)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        at = 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at) + 1
                continue
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError(f"{path}: not an 8-bit binary PPM")
        self.path = path
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1:at + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, colour, box=None, tolerance=12):
        """How many pixels in box (x, y, w, h; default everything) are within tolerance of colour."""
        x0, y0, w, h = box or (0, 0, self.width, self.height)
        n = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            row = y * self.width * 3
            for x in range(max(0, x0), min(self.width, x0 + w)):
                i = row + x * 3
                if (abs(self.pixels[i] - colour[0]) <= tolerance and abs(self.pixels[i + 1] - colour[1]) <= tolerance
                        and abs(self.pixels[i + 2] - colour[2]) <= tolerance):
                    n += 1
        return n


def near(actual, expected, tolerance=12):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


class Display:
    """A private Xvfb display and the helpers that look at it and act on it."""

    def __init__(self, logdir, width=1920, height=1080):
        self.logdir = logdir
        self.width, self.height = width, height
        self.processes = []
        read_end, write_end = os.pipe()
        try:
            self.xvfb = Process("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                         f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                                dict(os.environ), logdir, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or not self.xvfb.running():
                    raise AssertionError("Xvfb did not start: " + self.xvfb.output())
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise AssertionError("Xvfb did not report its display: " + self.xvfb.output())
                number += chunk
        finally:
            if write_end is not None:
                os.close(write_end)
            os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.processes.append(self.xvfb)
        wait_until(lambda: self.run(["xdotool", "getdisplaygeometry"], check=False).returncode == 0, 10,
                   "the display to answer")

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, argv, check=True, timeout=20):
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def start(self, name, argv, extra_env=None):
        env = self.env()
        env.update(extra_env or {})
        process = Process(name, argv, env, self.logdir)
        self.processes.append(process)
        return process

    def start_wm(self):
        process = self.start("openbox", ["openbox", "--sm-disable"])
        wait_until(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout.find("window id") >= 0,
                   15, "openbox to take the screen")
        return process

    def start_compositor(self):
        process = self.start("picom", ["picom", "--backend", "xrender"])
        wait_until(lambda: "_NET_WM_CM_S0" in self.run(["xprop", "-root"], check=False).stdout or
                   self._selection_owned("_NET_WM_CM_S0"), 15, "picom to own the compositing selection")
        return process

    def start_tray(self):
        return self.start("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                     "--width", "96", "--height", "32", "--SetDockType", "false",
                                     "--SetPartialStrut", "false", "--transparent", "false"])

    def _selection_owned(self, name):
        xlib = self._xlib()
        dpy = xlib.XOpenDisplay(self.name.encode())
        if not dpy:
            return False
        try:
            atom = xlib.XInternAtom(dpy, name.encode(), 0)
            return xlib.XGetSelectionOwner(dpy, atom) != 0
        finally:
            xlib.XCloseDisplay(dpy)

    @staticmethod
    def _xlib():
        xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        return xlib

    def close_request(self, window):
        """Asks a window to close the way a window manager's close button does (WM_DELETE_WINDOW),
        which the client may refuse; unlike `xdotool windowclose`, which destroys the window."""
        xlib = self._xlib()
        dpy = xlib.XOpenDisplay(self.name.encode())
        if not dpy:
            raise AssertionError("cannot open display " + self.name)
        try:
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
                raise AssertionError(f"could not send the close request to window {window}")
            xlib.XFlush(dpy)
        finally:
            xlib.XCloseDisplay(dpy)

    def windows(self, name=None, pid=None, visible_only=False):
        """Window ids whose title matches the regular expression name (and/or of process pid)."""
        argv = ["xdotool", "search"]
        if visible_only:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--pid", str(pid)]
        if name is not None:
            argv += ["--name", name]
        elif pid is None:
            argv += ["--name", ""]
        result = self.run(argv, check=False)
        return [int(line) for line in result.stdout.split()]

    def title(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).stdout.rstrip("\n")

    def info(self, window):
        """xwininfo's view of a window: x, y (absolute), width, height, map_state, depth."""
        out = self.run(["xwininfo", "-id", str(window)]).stdout
        fields = {}
        for line in out.splitlines():
            line = line.strip()
            for key, label in (("x", "Absolute upper-left X:"), ("y", "Absolute upper-left Y:"),
                               ("width", "Width:"), ("height", "Height:"), ("depth", "Depth:")):
                if line.startswith(label):
                    fields[key] = int(line[len(label):].split()[0])
            if line.startswith("Map State:"):
                fields["map_state"] = line[len("Map State:"):].strip()
        return fields

    def viewable(self, window):
        return self.info(window).get("map_state") == "IsViewable"

    def hide_by_close_request(self, window):
        """Asks the window to close and waits until it is no longer on screen (a window that only
        hides when asked to close)."""
        self.close_request(window)
        wait_until(lambda: not self.viewable(window), 20, f"window {window} to hide when asked to close")

    def active_window(self):
        """The window that has the keyboard focus (0 when none)."""
        result = self.run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout.strip() or 0)

    def press_in(self, window, key):
        """Waits until the window is shown, gives it the focus and presses key (xdotool key name)."""
        wait_until(lambda: self.viewable(window), 20, "the window to be shown")
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        wait_until(lambda: self.run(["xdotool", "getactivewindow"], check=False).stdout.strip() == str(window),
                   20, "the window to have the focus")
        time.sleep(0.3)
        self.run(["xdotool", "key", key])

    def screenshot(self, path):
        """The whole screen as the compositor shows it, saved as a PPM and read back."""
        self.run(["import", "-window", "root", "-depth", "8", "ppm:" + path], timeout=60)
        return Image(path)

    def pointer(self):
        """The pointer's position on the screen."""
        fields = dict(line.split("=", 1) for line in
                      self.run(["xdotool", "getmouselocation", "--shell"]).stdout.split())
        return int(fields["X"]), int(fields["Y"])

    def click(self, x, y, button=1):
        # `mousemove --sync` waits for a motion that never comes when the pointer is already
        # there (some 15 s before it gives up): click in place then.
        if self.pointer() == (x, y):
            self.run(["xdotool", "click", str(button)])
        else:
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def stop(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes.clear()
