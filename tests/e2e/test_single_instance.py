"""A second launch of zunri hands over to the running one: it ends with status 0 without
showing anything, and the running instance brings its main window forward."""

import os
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SOCKET_NAME = "app.zunri.desktop-siw"
CLASS_NAME = b"app.zunri.desktop-sic"


class SingleInstance(harness.SessionTestCase):
    @classmethod
    def session_options(cls):
        return {"wm": True}

    @classmethod
    def start_session(cls):
        cls.standin = cls.session.start_standin()
        cls.shell, cls.main = cls.session.start_shell()
        harness.wait_until(lambda: cls.session.display.viewable(cls.main), 20, "the main window to show")

    def launch(self, name, args=(), cwd=None):
        """Starts another zunri with the same user folders; returns (exit status, seconds taken)."""
        started = time.monotonic()
        process = harness.Process(name, [harness.EXE, *args], self.shell.env, self.session.dir, cwd=cwd)
        status = process.wait(30)
        return status, time.monotonic() - started, process

    def assert_main_forward(self):
        display = self.session.display
        harness.wait_until(lambda: display.viewable(self.main), 20, "the main window to be shown")
        harness.wait_until(lambda: self.session.display.active_window() == self.main, 20,
                           "the main window to have the focus")

    def test_second_launch_exits_zero_and_shows_the_hidden_main_window(self):
        self.session.display.hide_by_close_request(self.main)
        status, seconds, process = self.launch("zunri-second")
        print(f"second launch ended after {seconds:.3f} s")
        self.assertEqual(status, 0, process.output())
        self.assertEqual(process.output(), "")
        self.assert_main_forward()
        self.assertTrue(self.shell.process.running())

    def test_arguments_and_folder_arrive_at_the_running_instance(self):
        folder = os.path.join(self.session.dir, "elsewhere ü")
        os.makedirs(folder, exist_ok=True)
        before = len(harness.handoffs(self.shell.process))
        status, _, process = self.launch("zunri-args", args=["--open", "dóc one.txt", ""], cwd=folder)
        self.assertEqual(status, 0, process.output())
        lines = harness.wait_until(lambda: harness.handoffs(self.shell.process)[before:], 20, "the handoff report")
        self.assertEqual(lines[0]["cwd"], folder)
        self.assertEqual(lines[0]["args"], [harness.EXE, "--open", "dóc one.txt", ""])

    def test_third_and_fourth_launches_unminimize_and_focus(self):
        display = self.session.display
        for n in ("third", "fourth"):
            display.run(["xdotool", "windowminimize", "--sync", str(self.main)], check=False)
            harness.wait_until(lambda: not display.viewable(self.main), 20, "the main window to be minimized")
            status, seconds, process = self.launch("zunri-" + n)
            print(f"{n} launch ended after {seconds:.3f} s")
            self.assertEqual(status, 0, process.output())
            self.assert_main_forward()

    def test_another_users_connection_is_refused(self):
        runtime = self.shell.env["XDG_RUNTIME_DIR"]
        path = os.path.join(runtime, SOCKET_NAME)
        self.assertTrue(os.path.exists(path))
        if os.geteuid() != 0:
            self.skipTest("running a client as another user needs root")
        self.session.display.hide_by_close_request(self.main)
        # Open the way to the socket for this test only, so the credential check is what refuses.
        os.chmod(self.session.dir, 0o755)
        for sub in ("shell", "shell/runtime"):
            os.chmod(os.path.join(self.session.dir, sub), 0o755)
        os.chmod(path, 0o777)
        message = CLASS_NAME + b"\0" + struct.pack("<QI", 1543, 1) + b"/"
        client = (
            "import socket, sys\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            f"s.connect({path!r})\n"
            "s.settimeout(10)\n"
            "try:\n"
            f"    s.sendall({message!r})\n"
            "    sys.stdout.write(repr(s.recv(64)))\n"
            "except (ConnectionResetError, BrokenPipeError):\n"
            "    sys.stdout.write('closed')\n")
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 "/usr/bin/python3", "-c", client], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(result.stdout, ("b''", "closed"))  # closed without an answer
        time.sleep(1)  # a handoff would have shown the window by now
        self.assertFalse(self.session.display.viewable(self.main))
        # The same message from this user is answered and shows the window.
        s = socket.socket(socket.AF_UNIX)
        s.connect(path)
        s.sendall(message)
        s.settimeout(10)
        self.assertEqual(s.recv(64), struct.pack("<Q", 1))
        s.close()
        self.assert_main_forward()

    def test_killed_first_instance_leaves_the_next_launch_first(self):
        os.kill(self.shell.pid, signal.SIGKILL)
        self.shell.process.wait(10)
        fresh = self.session.shell()
        fresh.start()
        main = fresh.main_window()
        self.assertTrue(fresh.process.running())
        # The other tests of the class go on with the new instance, whatever order they run in.
        type(self).shell, type(self).main = fresh, main
        # And it receives the next handoff.
        self.session.display.close_request(main)
        harness.wait_until(lambda: not self.session.display.viewable(main), 20, "the new main window to hide")
        status, _, process = self.launch("zunri-after-kill")
        self.assertEqual(status, 0, process.output())
        harness.wait_until(lambda: self.session.display.viewable(main), 20, "the new main window to be shown")


if __name__ == "__main__":
    unittest.main(verbosity=2)
