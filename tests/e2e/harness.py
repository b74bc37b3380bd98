"""End-to-end harness: a private X display (Xvfb, optionally openbox, picom, trayer), the
stand-in service, and the `zunri` executable with a home of its own, all stopped by pid.

Paths come from the environment (tests/e2e/CMakeLists.txt sets them):
    ZUNRI_E2E_EXE          the zunri executable ("" when the build has none)
    ZUNRI_E2E_ORIGIN       the service origin baked into that executable
    ZUNRI_E2E_STANDIN_DIR  the stand-in's set-up folder (ca.pem, server.pem, ...)
    ZUNRI_E2E_CA           the CA the executable trusts ("" when built without one)
    ZUNRI_E2E_SOURCE_DIR   the checkout (for tools/stand-in/server.py)
Every wait is bounded; a time-out fails with a message saying what did not happen.
"""

import ctypes
import fcntl
import json
import os
import socket
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

SOURCE_DIR = os.environ.get("ZUNRI_E2E_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
EXE = os.environ.get("ZUNRI_E2E_EXE", "")
ORIGIN = os.environ.get("ZUNRI_E2E_ORIGIN", "https://localhost:8443")
STANDIN_DIR = os.environ.get("ZUNRI_E2E_STANDIN_DIR", "")
CA = os.environ.get("ZUNRI_E2E_CA", "")
# A shell built with AddressSanitizer + UBSan: its reports go to files in the shell's home, and a
# session that leaves one fails when it closes (leaks are checked when the shell exits by itself).
SANITIZED = os.environ.get("ZUNRI_E2E_SANITIZED") == "1"
SANITIZER_SUPPRESSIONS = os.path.join(SOURCE_DIR, "tests", "e2e", "sanitizer-suppressions.txt")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


def wait_until(condition, timeout, what, interval=0.1):
    """Calls condition() until it returns something truthy; returns that value, or fails after
    timeout seconds naming what was awaited."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # a condition that cannot be evaluated yet counts as not met
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(interval)


def accepts_connections(socket_path):
    """Whether something listens on the Unix-domain socket at `socket_path`."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(socket_path)
            return True
        except OSError:
            return False


def shell_skip_reason():
    """Why tests of the zunri process cannot run in this build, or None when they can."""
    if not EXE or not os.path.exists(EXE):
        return "the zunri executable is not in this build"
    if not CA:
        return "the build trusts no test CA (configure with ZUNRI_TEST_CA_FILE=<build>/stand-in/ca.pem)"
    if not STANDIN_DIR or not os.path.exists(os.path.join(STANDIN_DIR, "server.pem")):
        return "the stand-in service is not set up (tools/stand-in/setup.sh <build>/stand-in)"
    return None


def child_processes(pid):
    """(pid, command name) of every running process whose parent is pid, from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        if parent == pid:
            found.append((int(entry), name))
    return found


def origin_port(origin):
    parsed = urllib.parse.urlsplit(origin)
    return parsed.port or 443


class Process:
    """A started child with its output in files; stop() ends it (and only it) by pid."""

    def __init__(self, name, argv, env, logdir, **kwargs):
        self.name = name
        self.out_path = os.path.join(logdir, f"{name}.out")
        self.err_path = os.path.join(logdir, f"{name}.err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen(argv, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL, **kwargs)
        self.pid = self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def returncode(self):
        return self.popen.poll()

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} (pid {self.pid}) still running after {timeout:g} s")

    def stop(self, timeout=5):
        if self.popen.poll() is not None:
            return self.popen.returncode
        self.popen.send_signal(signal.SIGTERM)
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            return self.popen.wait(timeout)

    def output(self):
        text = ""
        for path in (self.out_path, self.err_path):
            try:
                with open(path, errors="replace") as f:
                    text += f.read()
            except OSError:
                pass
        return text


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


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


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
            event = _XEvent()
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


class StandIn:
    """The stand-in service on loopback, with --test-control, and a client for its endpoints.
    While it exists it holds a lock file named after its port, so stand-ins started by other
    build folders on this machine (whose shells share the same baked-in port) wait their turn;
    the lock is kept while the server is down (start=False, stop_server()), so that no other
    folder's stand-in answers in its place."""

    def __init__(self, logdir, port=None, standin_dir=None, lock_timeout=900, start=True, args=()):
        self.dir = standin_dir or STANDIN_DIR
        self.args = list(args)  # further server options, e.g. ["--buddy-page", "reference"]
        self.logdir = logdir
        self.port = origin_port(ORIGIN) if port is None else port
        self.lock_file = None
        self.process = None
        self.starts = 0
        if self.port:
            self.lock_file = open(os.path.join(tempfile.gettempdir(), f"zunri-standin-{self.port}.lock"), "w")
            deadline = time.monotonic() + lock_timeout
            while True:
                try:
                    fcntl.flock(self.lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    if time.monotonic() > deadline:
                        raise AssertionError(f"port {self.port} stayed locked by another stand-in for {lock_timeout} s")
                    time.sleep(0.5)
        self.origin = f"https://localhost:{self.port}"
        self.context = ssl.create_default_context(cafile=os.path.join(self.dir, "ca.pem"))
        if start:
            try:
                self.start()
            except BaseException:
                self.stop()
                raise

    def start(self):
        """Starts the server (again) on the stand-in's port and waits until it listens."""
        self.starts += 1
        name = "standin" if self.starts == 1 else f"standin-{self.starts}"
        ready = os.path.join(self.logdir, f"{name}.port")
        self.process = Process(name, [PYTHON, os.path.join(SOURCE_DIR, "tools", "stand-in", "server.py"),
                                      "--dir", self.dir, "--port", str(self.port), "--test-control",
                                      "--ready-file", ready, *self.args], dict(os.environ), self.logdir)
        wait_until(lambda: os.path.exists(ready) or not self.process.running(), 20, "the stand-in to listen")
        if not self.process.running():
            raise AssertionError("the stand-in service did not start:\n" + self.process.output())
        with open(ready) as f:
            self.port = int(f.read())
        self.origin = f"https://localhost:{self.port}"

    def stop_server(self):
        """Stops the server and keeps the port's lock."""
        if self.process:
            self.process.stop()

    def stop(self):
        self.stop_server()
        if self.lock_file:
            self.lock_file.close()
            self.lock_file = None

    def request(self, method, path, body=None, timeout=20):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.origin + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"} if data else {})
        try:
            with urllib.request.urlopen(req, context=self.context, timeout=timeout) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def get_json(self, path):
        status, body = self.request("GET", path)
        if status != 200:
            raise AssertionError(f"GET {path}: status {status}")
        return json.loads(body)

    def act(self, page, *actions):
        """Queues actions for the page ("main", "buddy", "links"); returns their ids."""
        status, body = self.request("POST", "/__test__/act", {"page": page, "actions": list(actions)})
        if status != 200:
            raise AssertionError(f"act: status {status}")
        return json.loads(body)["ids"]

    def reports(self, since=0):
        return self.get_json(f"/__test__/reports?since={since}")

    def report_count(self):
        return len(self.reports())

    def wait_report(self, match, timeout, what, since=0):
        """The first report after number since for which match(report) holds."""
        def find():
            for report in self.reports(since):
                if match(report):
                    return report
            return None
        try:
            return wait_until(find, timeout, what, interval=0.2)
        except AssertionError as error:
            seen = [f"{r.get('page')}:{r.get('kind')}" for r in self.reports(since)]
            raise AssertionError(f"{error}; reports since {since}: {seen}") from None

    def do(self, page, action, timeout=30):
        """Runs one action on the page and returns its "done" report: report["load"] names the
        page load that ran it, report["data"] holds "ok" and "value" or "error"."""
        [action_id] = self.act(page, action)
        return self.wait_report(lambda r: r["kind"] == "done" and (r["data"] or {}).get("id") == action_id,
                                timeout, f"the {page} page to run {action.get('do')}")

    def page_errors(self):
        return [r for r in self.reports() if r["kind"] == "page-error"]

    def requests(self, since=0):
        return self.get_json(f"/__test__/requests?since={since}")

    def request_count(self):
        entries = self.requests()
        return entries[-1]["n"] if entries else 0


class Shell:
    """The zunri executable with a home of its own (HOME and the XDG folders in a temporary
    folder), on the given display."""

    def __init__(self, display, home, extra_env=None, bus_address=None):
        self.home = home
        self.env = display.env()
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(home, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[name] = path
        # No session bus unless the test gives one of its own (never the developer's).
        self.env.update({"DBUS_SESSION_BUS_ADDRESS": bus_address or "disabled:", "NO_AT_BRIDGE": "1",
                         "GDK_BACKEND": "x11"})
        if SANITIZED:
            log = os.path.join(home, "sanitizer")
            self.env["ASAN_OPTIONS"] = f"log_path={log}:detect_leaks=1"
            self.env["LSAN_OPTIONS"] = f"suppressions={SANITIZER_SUPPRESSIONS}:print_suppressions=0"
            self.env["UBSAN_OPTIONS"] = f"log_path={log}:print_stacktrace=1:halt_on_error=1"
        self.env.update(extra_env or {})
        self.display = display
        self.process = None

    def install_url_recorder(self):
        """Makes a recording program the default handler of http, https and mailto addresses in
        this home; recorded_urls() reads what it was handed."""
        self.record_path = os.path.join(self.home, "opened-urls.txt")
        script = os.path.join(self.home, "record-url.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + self.record_path + "'\n")
        os.chmod(script, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "zunri-test-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=URL recorder\nExec=" + script + " %u\n"
                    "NoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for scheme in ("http", "https", "mailto"):
                f.write(f"x-scheme-handler/{scheme}=zunri-test-recorder.desktop\n")
        self.env["XDG_DATA_DIRS"] = self.env["XDG_DATA_HOME"] + ":/usr/local/share:/usr/share"

    def recorded_urls(self):
        try:
            with open(self.record_path) as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def start(self, exe=None, args=()):
        self.process = Process("zunri", [exe or EXE, *args], self.env, self.home)
        self.display.processes.append(self.process)
        return self.process

    @property
    def pid(self):
        return self.process.pid

    def window(self, title, timeout=30):
        """The id of this process's largest window with exactly this title. The tray icon's small
        window bears the product name too, and may come and go while no tray host embeds it."""
        def find():
            if not self.process.running():
                raise AssertionError("zunri exited with status %s:\n%s" % (self.process.returncode(), self.process.output()))
            best, best_area = None, 0
            for wid in self.display.windows(pid=self.pid):
                if self.display.title(wid) != title:
                    continue
                try:
                    info = self.display.info(wid)
                except AssertionError:  # gone between the search and the look
                    continue
                area = info.get("width", 0) * info.get("height", 0)
                if info.get("width", 0) >= 100 and area > best_area:
                    best, best_area = wid, area
            return best
        return wait_until(find, timeout, f"a window titled {title!r}", interval=0.2)


class Session:
    """One test's world: a temporary folder, a display, and whatever is started on it.
    close() stops everything in reverse order and keeps the logs only when asked to."""

    def __init__(self, wm=False, compositor=False, tray=False, session_bus=False):
        self.dir = tempfile.mkdtemp(prefix="zunri-e2e-")
        self.standin = None
        self.display = None
        self.bus_address = None
        self.watchers_started = 0
        try:
            self.display = Display(self.dir)
            if session_bus:
                self.start_session_bus()
            if wm:
                self.display.start_wm()
            if compositor:
                self.display.start_compositor()
            if tray:
                self.display.start_tray()
        except BaseException:
            self.close()
            raise

    def start_session_bus(self):
        """A private D-Bus session bus (stopped with the display's processes, after the shell)."""
        socket_path = os.path.join(self.dir, "bus")
        address = "unix:path=" + socket_path
        process = self.display.start("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--address=" + address])
        # The socket file appears when the daemon binds it, a moment before it listens.
        wait_until(lambda: accepts_connections(socket_path) or not process.running(), 10, "the session bus to listen")
        if not process.running():
            raise AssertionError("dbus-daemon did not start:\n" + process.output())
        self.bus_address = address
        return process

    def start_sni_watcher(self, host=True):
        """Our small StatusNotifierWatcher on the private bus (a panel that shows tray items), once
        it owns its name; host=False: a watcher no host has registered with yet."""
        if not self.bus_address:
            raise AssertionError("the session has no bus: Session(session_bus=True)")
        self.watchers_started += 1
        argv = [PYTHON, os.path.join(SOURCE_DIR, "tests", "e2e", "sni_watcher.py")] + ([] if host else ["--no-host"])
        process = self.display.start(f"sni-watcher-{self.watchers_started}", argv,
                                     {"DBUS_SESSION_BUS_ADDRESS": self.bus_address})
        wait_until(lambda: "ready" in process.output() or not process.running(), 20, "the watcher to own its name")
        if not process.running():
            raise AssertionError("the watcher did not start:\n" + process.output())
        return process

    def start_standin(self, port=None, start=True, args=()):
        """The stand-in on its port; with start=False only the port's lock is taken (start() later).
        `args`: further server options."""
        self.standin = StandIn(self.dir, port=port, start=start, args=args)
        return self.standin

    def shell(self, extra_env=None):
        return Shell(self.display, os.path.join(self.dir, "shell"), extra_env, self.bus_address)

    def logs(self):
        """Every process's output, for a failure message."""
        text = []
        standin = [self.standin.process] if self.standin and self.standin.process else []
        for process in (self.display.processes if self.display else []) + standin:
            output = process.output()
            if len(output) > 12000:
                output = output[:4000] + "\n[...]\n" + output[-8000:]
            text.append(f"--- {process.name} (pid {process.pid}) ---\n{output}")
        return "\n".join(text)

    def sanitizer_reports(self):
        """What a sanitized shell reported in this session (empty when it reported nothing)."""
        reports = []
        for folder, _, files in os.walk(self.dir):
            for name in sorted(files):
                if name.startswith("sanitizer."):
                    with open(os.path.join(folder, name), errors="replace") as f:
                        reports.append(f"--- {os.path.join(folder, name)} ---\n{f.read()}")
        return "\n".join(reports)

    def close(self, keep=False):
        if self.display:
            self.display.stop()
        if self.standin:
            self.standin.stop()
        reports = self.sanitizer_reports() if SANITIZED else ""
        if keep or reports or os.environ.get("ZUNRI_E2E_KEEP"):
            print("e2e files kept in", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        if reports:
            raise AssertionError("the sanitized shell reported errors:\n" + reports)


class SessionTestCase(unittest.TestCase):
    """One session per test class: `session_options()` says what the display runs,
    `start_session()` starts the rest. Every process's output is printed when the class ends (ctest
    shows it only for a failed test), and a class that cannot start prints it and cleans up."""

    @classmethod
    def session_options(cls):
        return {}

    @classmethod
    def start_session(cls):
        pass

    @classmethod
    def setUpClass(cls):
        reason = shell_skip_reason()
        if reason:
            raise unittest.SkipTest(reason)
        cls.session = Session(**cls.session_options())
        try:
            cls.start_session()
        except BaseException:
            print(cls.session.logs())
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        print(cls.session.logs())
        cls.session.close()
