"""Windows programs under wine for the Python tests of tests/win32/ (run by run-engine-test.sh,
which gives the run a private X display and a fresh wine server, and stops both at the end).
Each program runs through tools/win/wine-run.sh as a process of the end-to-end harness (output
in files of a log folder, stopped by pid); what it started under wine goes with the wine
server at the end of the run."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Process, wait_until  # noqa: E402,F401  (wait_until for the tests)

SOURCE_DIR = os.path.abspath(os.path.join(HERE, "..", ".."))
WINE_RUN = os.path.join(SOURCE_DIR, "tools", "win", "wine-run.sh")


def start_wine(name, exe, args=(), env=None, logdir="."):
    """Starts `exe` under wine with the test's environment plus `env`."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    return Process(name, [WINE_RUN, exe, *args], full_env, logdir)
