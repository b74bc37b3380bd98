#!/usr/bin/python3
"""CPU of the shell while the buddy is visible (printed, never asserted): the zunri process, and
the process with its web-engine helpers, over a still cursor resting on the buddy window beside
the avatar, then over a cursor that sweeps across the window (on and off the avatar, one move
every 20 ms plus the time to start xdotool), then with the buddy hidden as a baseline. Runs on a
private display with a window manager, against the stand-in service.

    bench/clickthrough_cpu.py [build-folder] [--exe zunri] [--seconds 30]

--exe measures another zunri executable (say, one built from an earlier commit) against the same
stand-in; it must be built with the same service origin and test CA as the build folder.
"""

import argparse
import os
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
parser.add_argument("--exe")
parser.add_argument("--seconds", type=float, default=30)
args = parser.parse_args()
build = os.path.abspath(args.build)
root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def cache_value(name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


ca = cache_value("ZUNRI_TEST_CA_FILE")
os.environ.update({"ZUNRI_E2E_EXE": os.path.abspath(args.exe or os.path.join(build, "src", "main", "zunri")),
                   "ZUNRI_E2E_ORIGIN": cache_value("ZUNRI_SERVICE_ORIGIN"), "ZUNRI_E2E_CA": ca,
                   "ZUNRI_E2E_STANDIN_DIR": os.path.dirname(ca), "ZUNRI_E2E_SOURCE_DIR": root})
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import harness  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system time of one process (0 when it is gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return 0.0


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        try:
            with open(f"/proc/{current}/task/{current}/children") as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def measure(pid, seconds, during=None):
    tree = descendants(pid)
    start_own, start_tree = cpu_seconds(pid), sum(cpu_seconds(p) for p in tree)
    start = time.monotonic()
    end = start + seconds
    while time.monotonic() < end:
        if during:
            during()
        else:
            time.sleep(0.2)
    elapsed = time.monotonic() - start
    own = cpu_seconds(pid) - start_own
    total = sum(cpu_seconds(p) for p in tree) - start_tree
    return own / elapsed * 100, total / elapsed * 100


def main():
    reason = harness.shell_skip_reason()
    if reason:
        sys.exit("cannot measure: " + reason)
    session = harness.Session(wm=True)
    try:
        display = session.display
        standin = session.start_standin()
        shell = session.shell()
        shell.start()
        main_window = shell.window("Zunri", timeout=120)
        standin.wait_report(lambda r: r["page"] == "buddy" and r["kind"] == "loaded", 120, "the buddy page to load")
        display.hide_by_close_request(main_window)
        buddy = shell.window("Zunri buddy")
        standin.do("buddy", {"do": "invoke", "cmd": "buddy_show", "args": {"visible": True}})
        harness.wait_until(lambda: display.viewable(buddy), 20, "the buddy window to be shown")
        harness.wait_until(lambda: [r for r in standin.reports() if r["page"] == "buddy" and r["kind"] == "hitbox"],
                           20, "the buddy page to report its rectangle")
        info = display.info(buddy)
        display.run(["xdotool", "mousemove", str(info["x"] + 30), str(info["y"] + 30)])
        time.sleep(5)  # let start-up work settle

        still = measure(shell.pid, args.seconds)
        # A sweep along the window's width through the avatar's row, there and back, one step each 20 ms.
        y = info["y"] + info["height"] - 40 - 80
        xs = list(range(info["x"] + 10, info["x"] + info["width"] - 10, 8))
        path = xs + xs[::-1]
        step = [0]

        def sweep():
            x = path[step[0] % len(path)]
            step[0] += 1
            display.run(["xdotool", "mousemove", str(x), str(y)])
            time.sleep(0.02)

        moving = measure(shell.pid, args.seconds, sweep)
        # The same process with the buddy hidden: what it costs without any click-through work
        # on this road (the polling one still asks the window's visibility each tick).
        standin.do("buddy", {"do": "invoke", "cmd": "buddy_show", "args": {"visible": False}})
        harness.wait_until(lambda: not display.viewable(buddy), 20, "the buddy window to hide")
        time.sleep(2)
        hidden = measure(shell.pid, args.seconds)
        print(f"executable: {os.environ['ZUNRI_E2E_EXE']}")
        print(f"buddy visible, cursor still, {args.seconds:g} s: zunri {still[0]:.2f} % of a core, "
              f"with its web processes {still[1]:.2f} %")
        print(f"buddy visible, cursor moving ({step[0]} moves), {args.seconds:g} s: zunri {moving[0]:.2f} % of a core, "
              f"with its web processes {moving[1]:.2f} %")
        print(f"buddy hidden, cursor still, {args.seconds:g} s: zunri {hidden[0]:.2f} % of a core, "
              f"with its web processes {hidden[1]:.2f} %")
    finally:
        session.close()


main()
