"""What every part of the harness needs: the build's paths from the environment, bounded waits,
and started processes that are stopped by pid."""

import json
import os
import signal
import socket
import subprocess
import time
import urllib.parse

SOURCE_DIR = os.environ.get("ZUNRI_E2E_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", ".."))
EXE = os.environ.get("ZUNRI_E2E_EXE", "")
ORIGIN = os.environ.get("ZUNRI_E2E_ORIGIN", "https://localhost:8443")
STANDIN_DIR = os.environ.get("ZUNRI_E2E_STANDIN_DIR", "")
CA = os.environ.get("ZUNRI_E2E_CA", "")
# A shell built with AddressSanitizer + UBSan: its reports go to files in the shell's home, and a
# session that leaves one fails when it closes (leaks are checked when the shell exits by itself).
SANITIZED = os.environ.get("ZUNRI_E2E_SANITIZED") == "1"
SANITIZER_SUPPRESSIONS = os.path.join(SOURCE_DIR, "tests", "e2e", "sanitizer-suppressions.txt")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"

# How long a shell may take to start and load its pages: a loaded 2-core machine can take long
# to start two web views.
START_TIMEOUT = 90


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


def handoffs(process):
    """What a running shell reported for each later launch handed over to it (test builds log
    them), oldest first."""
    return [json.loads(line[len("handoff: "):]) for line in process.output().splitlines()
            if line.startswith("handoff: ")]
