"""One test's world: a temporary folder, a display, the stand-in and the shell with a home of
its own; and the test case class that starts one per test class."""

import json
import os
import shutil
import tempfile
import unittest

from .common import (EXE, PYTHON, SANITIZED, SANITIZER_SUPPRESSIONS, SOURCE_DIR, START_TIMEOUT, Process,
                     accepts_connections, shell_skip_reason, wait_until)
from .display import Display
from .stand_in import StandIn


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

    @property
    def window_state_file(self):
        """Where the shell keeps the windows' geometry in this home."""
        return os.path.join(self.env["XDG_CONFIG_HOME"], "app.zunri.desktop", ".window-state.json")

    def write_window_state(self, records):
        """The window-state file a previous run left: records by window label."""
        os.makedirs(os.path.dirname(self.window_state_file), exist_ok=True)
        with open(self.window_state_file, "w") as f:
            json.dump(records, f)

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

    def windows_titled(self, title):
        """This process's windows bearing exactly this title, shown or not."""
        return [w for w in self.display.windows(pid=self.pid) if self.display.title(w) == title]

    def main_window(self, timeout=START_TIMEOUT):
        """The main window: the large window titled "Zunri" (the tray icon's window bears the same
        title), shown or not; fails early with the output when the shell has ended."""
        def find():
            if not self.process.running():
                raise AssertionError("zunri exited with status %s:\n%s" % (self.process.returncode(), self.process.output()))
            for wid in self.windows_titled("Zunri"):
                if self.display.info(wid).get("width", 0) >= 300:
                    return wid
            return None
        return wait_until(find, timeout, "the main window", interval=0.3)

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

    def start_shell(self, args=()):
        """A new shell (in the session's one home) started against the running stand-in, once its
        main window exists and its main page has loaded: (shell, main window)."""
        since = self.standin.report_count()
        shell = self.shell()
        shell.start(args=args)
        main = shell.main_window()
        self.standin.wait_loaded("main", since=since)
        return shell, main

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
