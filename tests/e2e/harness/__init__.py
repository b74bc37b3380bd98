"""End-to-end harness: a private X display (Xvfb, optionally openbox, picom, trayer), the
stand-in service, and the `zunri` executable with a home of its own, all stopped by pid.

Paths come from the environment (tests/e2e/CMakeLists.txt sets them):
    ZUNRI_E2E_EXE          the zunri executable ("" when the build has none)
    ZUNRI_E2E_ORIGIN       the service origin baked into that executable
    ZUNRI_E2E_STANDIN_DIR  the stand-in's set-up folder (ca.pem, server.pem, ...)
    ZUNRI_E2E_CA           the CA the executable trusts ("" when built without one)
    ZUNRI_E2E_SOURCE_DIR   the checkout (for tools/stand-in/server.py)
Every wait is bounded; a time-out fails with a message saying what did not happen.

The harness is split by what it drives: common (paths, waits, processes), display (the X
display), stand_in (the service) and session (the shell and one test's world); everything a
suite uses is importable from the package itself.
"""

from .common import (CA, EXE, ORIGIN, PYTHON, SANITIZED, SOURCE_DIR, STANDIN_DIR, START_TIMEOUT, Process,  # noqa: F401
                     accepts_connections, child_processes, handoffs, origin_port, shell_skip_reason, wait_until)
from .display import Display, Image, XEvent, near  # noqa: F401
from .session import Session, SessionTestCase, Shell  # noqa: F401
from .stand_in import StandIn  # noqa: F401
from .tray import MENU_ITEMS, choose_menu_item, find_tray_icon, quit_via_tray  # noqa: F401
from .clicks import SETTLE, BuddyClicks, WindowBeneath  # noqa: F401
