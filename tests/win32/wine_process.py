"""Windows programs under wine for the Python tests of tests/win32/ (run by run-engine-test.sh,
which gives the run a private X display and a fresh wine server, and stops both at the end).
Each program runs through tools/win/wine-run.sh with its output in files of a log folder."""

import os
import subprocess
import time

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_RUN = os.path.join(SOURCE_DIR, "tools", "win", "wine-run.sh")


class WineProcess:
    def __init__(self, name, exe, args=(), env=None, logdir="."):
        self.name = name
        self.out_path = os.path.join(logdir, f"{name}.out")
        self.err_path = os.path.join(logdir, f"{name}.err")
        full_env = dict(os.environ)
        full_env.update(env or {})
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen([WINE_RUN, exe, *args], env=full_env, stdout=out, stderr=err,
                                          stdin=subprocess.DEVNULL)

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """The exit status, or None when the program still runs after `timeout` seconds."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        text = ""
        for path in (self.out_path, self.err_path):
            try:
                with open(path, errors="replace") as f:
                    text += f.read()
            except OSError:
                pass
        return text

    def stop(self):
        """Ends the runner by its pid; what it started under wine goes with the wine server at
        the end of the run."""
        if self.running():
            self.popen.kill()
            self.popen.wait(10)


def wait_until(condition, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)
