#!/usr/bin/env python3
"""Soak run of the whole shell against the stand-in service; prints figures, asserts nothing.

Both windows loaded, then: bridge calls (commands, refusals, argument errors, bytes payloads),
page reloads in each window, buddy show/hide cycles and hitbox replacements, all made by the
stand-in's pages through the real bridge; then update checks in a row against the stand-in
(update_check_soak). Prints the process tree's PSS per process after a
warm-up and at the end, the CPU time per 1,000 calls, and then the idle figures: both windows
hidden, the wake-ups per second of each of the shell's threads and the CPU time per minute.

    bench/soak.sh [build-folder] [--scale 0.05] [--idle-seconds 60]   (on a private Xvfb display)
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

FULL = {"calls": 20000, "reloads": 300, "show_hide": 500, "hitboxes": 2000, "update_checks": 50}
WARM_UP = {"calls": 1000, "reloads": 10, "show_hide": 20, "hitboxes": 100}
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# One turn of mixed bridge calls: granted commands, refusals, argument errors, bytes payloads.
MIXED_CALLS = [
    {"cmd": "buddy_hitbox", "args": {"rects": [{"x": "$i", "y": 10, "w": 120, "h": 80}]}},
    {"cmd": "open_main", "args": {}},
    {"cmd": "plugin:window-state|filename", "args": {}},        # refused: not granted
    {"cmd": "plugin:updater|check", "args": {}},                 # refused: not granted
    {"cmd": "no_such_command", "args": {}},                      # refused
    {"cmd": "buddy_hitbox", "args": {"rects": "not a list"}},    # argument error
    {"cmd": "buddy_show", "args": {}},                           # missing key
    {"cmd": "buddy_hitbox", "args": [1, 2, 3, 4, 5, 6, 7, 8], "bytes": True},  # bytes payload
]


def tree(pid):
    """The shell and its descendants: [(pid, name)]."""
    out = [(pid, proc_name(pid))]
    for child, name in harness.child_processes(pid):
        out.append((child, name))
        out.extend(harness.child_processes(child))
    return out


def proc_name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    """User + system CPU time of one process (all its threads)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return 0.0
    rest = stat[stat.rindex(")") + 2:].split()
    return (int(rest[11]) + int(rest[12])) / CLOCK_TICKS


def tree_cpu(pid):
    return sum(cpu_seconds(p) for p, _ in tree(pid))


def memory(pid):
    """{name: PSS kB} over the tree (processes of one name summed), and the total."""
    by_name = {}
    for p, name in tree(pid):
        by_name[name] = by_name.get(name, 0) + pss_kb(p)
    return by_name


def print_memory(title, figures):
    print(title)
    for name, kb in sorted(figures.items()):
        print(f"  {name:<22} {kb / 1024:8.1f} MiB")
    print(f"  {'total':<22} {sum(figures.values()) / 1024:8.1f} MiB")


class Soak:
    def __init__(self, session, standin, shell):
        self.session, self.standin, self.shell = session, standin, shell

    def wait_loaded(self, page, since, timeout=60):
        return self.standin.wait_report(lambda r: r["page"] == page and r["kind"] == "loaded", timeout,
                                        f"the {page} page to load", since=since)

    def calls(self, count, page="main"):
        """Mixed bridge calls from one page, in batches; returns (ok, rejected, errors)."""
        ok = rejected = 0
        errors = {}
        left = count
        while left > 0:
            batch = min(left, 2000)
            done = self.standin.do(page, {"do": "invoke-many", "calls": MIXED_CALLS, "times": batch}, timeout=300)
            value = done["data"]["value"]
            ok += value["ok"]
            rejected += value["rejected"]
            for text, n in value["errors"].items():
                errors[text] = errors.get(text, 0) + n
            left -= batch
        return ok, rejected, errors

    def reloads(self, count):
        for page in ("main", "buddy"):
            for _ in range(count):
                since = self.standin.report_count()
                self.standin.do(page, {"do": "reload"})
                self.wait_loaded(page, since)

    def show_hide(self, cycles):
        calls = [{"cmd": "buddy_show", "args": {"visible": True}}, {"cmd": "buddy_show", "args": {"visible": False}}]
        done = self.standin.do("buddy", {"do": "invoke-many", "calls": calls, "times": 2 * cycles}, timeout=600)
        return done["data"]["value"]

    def hitboxes(self, count):
        calls = [{"cmd": "buddy_hitbox", "args": {"rects": [{"x": "$i", "y": 20, "w": 200, "h": 150},
                                                             {"x": 300, "y": 300, "w": 40, "h": 40}]}}]
        done = self.standin.do("buddy", {"do": "invoke-many", "calls": calls, "times": count}, timeout=600)
        return done["data"]["value"]

    def round(self, counts, report=False):
        pid = self.shell.pid
        t0 = time.monotonic()
        cpu0, shell_cpu0 = tree_cpu(pid), cpu_seconds(pid)
        ok, rejected, errors = self.calls(counts["calls"])
        cpu_calls, shell_cpu_calls = tree_cpu(pid) - cpu0, cpu_seconds(pid) - shell_cpu0
        t_calls = time.monotonic() - t0
        if report:
            print(f"{counts['calls']} bridge calls in {t_calls:.1f} s: {ok} answered, {rejected} rejected")
            for text, n in sorted(errors.items(), key=lambda item: -item[1]):
                print(f"    {n:6d} x {text[:100]}")
            per_1000 = 1000 / max(1, counts["calls"])
            print(f"  CPU time per 1,000 calls: {per_1000 * cpu_calls:.2f} s for the process tree, "
                  f"{per_1000 * shell_cpu_calls:.2f} s of it in the shell process")
        t0 = time.monotonic()
        self.reloads(counts["reloads"])
        if report:
            print(f"{counts['reloads']} reloads in each window in {time.monotonic() - t0:.1f} s")
        t0 = time.monotonic()
        shown = self.show_hide(counts["show_hide"])
        if report:
            print(f"{counts['show_hide']} buddy show/hide cycles in {time.monotonic() - t0:.1f} s: {shown['ok']} answered")
        t0 = time.monotonic()
        boxes = self.hitboxes(counts["hitboxes"])
        if report:
            print(f"{counts['hitboxes']} hitbox replacements in {time.monotonic() - t0:.1f} s: {boxes['ok']} answered")


def idle(session, standin, shell, main_window, seconds):
    """Both windows hidden, the tray idle: wake-ups per second of each shell thread, CPU per minute."""
    standin.do("buddy", {"do": "invoke", "cmd": "buddy_show", "args": {"visible": False}})
    session.display.hide_by_close_request(main_window)
    time.sleep(10)  # let what the hiding started settle
    pid = shell.pid

    def threads():
        out = {}
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                out[tid] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]),
                            int(fields["nonvoluntary_ctxt_switches"]))
            except OSError:
                pass
        return out

    before, cpu_shell0, cpu_tree0 = threads(), cpu_seconds(pid), tree_cpu(pid)
    time.sleep(seconds)
    after, cpu_shell1, cpu_tree1 = threads(), cpu_seconds(pid), tree_cpu(pid)
    print(f"idle, both windows hidden, over {seconds} s:")
    total = 0.0
    rows = []
    for tid, (name, vol, nonvol) in after.items():
        if tid not in before:
            continue
        rate = ((vol - before[tid][1]) + (nonvol - before[tid][2])) / seconds
        total += rate
        if rate > 0:
            rows.append((rate, name, tid))
    for rate, name, tid in sorted(rows, reverse=True):
        role = " (main/UI thread)" if tid == str(pid) else ""
        print(f"  thread {name:<18} (tid {tid}){role}: {rate:7.2f} wake-ups/s")
    print(f"  all {len(after)} threads of the shell process: {total:.2f} wake-ups/s")
    print(f"  CPU per minute: shell process {60 * (cpu_shell1 - cpu_shell0) / seconds:.3f} s, "
          f"whole tree {60 * (cpu_tree1 - cpu_tree0) / seconds:.3f} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scale", type=float, default=1.0, help="multiply the counts (0.05: a quick run)")
    parser.add_argument("--idle-seconds", type=int, default=60)
    args = parser.parse_args()
    counts = {k: max(1, int(v * args.scale)) for k, v in FULL.items()}
    reason = harness.shell_skip_reason()
    if reason:
        sys.exit("cannot run: " + reason)

    session = harness.Session()
    try:
        standin = session.start_standin()
        shell = session.shell()
        shell.start()
        main_window = shell.window("Zunri", timeout=120)
        soak = Soak(session, standin, shell)
        for page in ("main", "buddy"):
            soak.wait_loaded(page, 0, timeout=120)
        print(f"soak: {counts}")
        soak.round(WARM_UP)
        time.sleep(5)
        warm = memory(shell.pid)
        print_memory("PSS after warm-up:", warm)
        cpu_shell0 = cpu_seconds(shell.pid)
        started = time.monotonic()
        soak.round(counts, report=True)
        print(f"soak took {time.monotonic() - started:.0f} s; CPU time of the shell process alone: "
              f"{cpu_seconds(shell.pid) - cpu_shell0:.1f} s")
        time.sleep(5)
        end = memory(shell.pid)
        print_memory("PSS at the end:", end)
        print("growth after warm-up:")
        for name in sorted(set(warm) | set(end)):
            a, b = warm.get(name, 0), end.get(name, 0)
            print(f"  {name:<22} {(b - a) / 1024:+8.1f} MiB ({100 * (b - a) / a if a else 0:+.1f} %)")
        a, b = sum(warm.values()), sum(end.values())
        print(f"  {'total':<22} {(b - a) / 1024:+8.1f} MiB ({100 * (b - a) / a:+.1f} %)")
        # The shell's own update task checks 20 s after start and then every six hours, so the
        # checks in a row run the same update code in a process of their own.
        checker = os.environ.get("ZUNRI_SOAK_UPDATE_EXE", "")
        if checker and os.path.exists(checker):
            result = subprocess.run([checker, str(counts["update_checks"])], capture_output=True, text=True,
                                    timeout=600)
            print(result.stdout.rstrip() or result.stderr.rstrip())
        else:
            print("update checks: update_check_soak not built")
        idle(session, standin, shell, main_window, args.idle_seconds)
        print("page errors seen:", len(standin.page_errors()))
    finally:
        session.close()


if __name__ == "__main__":
    main()
