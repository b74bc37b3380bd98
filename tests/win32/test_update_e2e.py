"""The Windows update round trip under wine, with real releases made by tools/release
(tests/e2e/make_update_releases.py --target windows: A 1.0.0, B 1.1.0, an older 0.9.0, and 1.1.0
from a build with another public key, signed with that key; their installers ship the stand-in
WebView2 runtime, so the installed program runs under wine).

Version A is installed with its setup executable (/S) into the wine prefix's
%LOCALAPPDATA%\\Programs\\Zunri and started with a table of arguments; the stand-in Zunri service
(tools/stand-in, HTTPS on 127.0.0.1) serves B's manifest; "Install now" ends A, B's installer
replaces the files and starts B with the same arguments (read back from the stand-in runtime in
the new process: its command line as Windows keeps it, split by the system's rule); the installed
zunri.exe is B's byte for byte, the uninstall entry shows B's version, and B, asking the service
in turn, finds its own version not newer. Faults: a tampered installer, one signed with another
key, a manifest for an older version, and a file the installer cannot replace (held open by another process) leave the
installed copy as it was, with A running (after the failed update, the installer starts A again).

Run by run-engine-test.sh (private display, fresh wine server) on the end-to-end prefix. Paths
from the environment: ZUNRI_PROBE, ZUNRI_E2E_RELEASES, ZUNRI_E2E_STANDIN_DIR (the service's
set-up folder; empty when the build trusts no test CA)."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "webview2_standin"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from standin_client import StandinClient, windows_path  # noqa: E402
from test_shell_e2e import probe, wine  # noqa: E402
from wine_process import start_wine, wait_until  # noqa: E402

SERVICE_DIR = os.environ.get("ZUNRI_E2E_STANDIN_DIR", "")
RELEASES = os.environ.get("ZUNRI_E2E_RELEASES", "")
VERSIONS = {"a": "1.0.0", "b": "1.1.0"}
PROMPT = "Zunri update"
SETUP_MESSAGE = "Zunri Setup"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.zunri.desktop"
# The program's arguments, which must come back exactly after the update.
ARGUMENTS = ["two words", 'say "hi"', "C:\\My Files\\", "", "grüße 日本語", "/S", "--name=a b", "back\\\"slash",
             "/D=x"]


def released(name, pattern):
    [path] = glob.glob(os.path.join(RELEASES, name, pattern))
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(root):
    """Every file below root, with its bytes."""
    found = {}
    for base, _, files in os.walk(root):
        for name in files:
            path = os.path.join(base, name)
            found[os.path.relpath(path, root)] = read(path)
    return found


def uninstall_value(name):
    try:
        out = wine("reg", "query", UNINSTALL_KEY, "/v", name)
    except AssertionError:
        return None
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def prompt_shown():
    return any(w["title"] == PROMPT for w in probe("windows"))


@unittest.skipUnless(SERVICE_DIR and RELEASES and os.path.exists(os.path.join(RELEASES, "b", "latest.json")),
                     "the releases were not made (the build trusts no stand-in service, or "
                     "e2e_win32_make_update_releases did not run)")
class WindowsUpdate(unittest.TestCase):
    def setUp(self):
        from harness import StandIn  # the Linux end-to-end harness's service, with its port lock

        self.dir = tempfile.mkdtemp(prefix="zunri-win-update-")
        user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        self.app = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "AppData", "Local", "Programs",
                                "Zunri")
        self.port_file = os.path.join(self.dir, "control-port")
        self.processes = []
        self.service = StandIn(self.dir, standin_dir=SERVICE_DIR)
        self.ok = False
        try:
            self.uninstall_everything()
            wine(released("a", "*-setup.exe"), "/S", timeout=120)
            self.assertEqual(uninstall_value("DisplayVersion"), VERSIONS["a"])
            self.assertEqual(read(os.path.join(self.app, "zunri.exe")), read(os.path.join(RELEASES, "a.zunri.exe")))
            self.before = tree(self.app)
        except BaseException:
            self.service.stop()
            raise

    def tearDown(self):
        for process in self.processes:
            process.stop()
        self.kill_installed()
        if not self.ok:
            for process in self.processes:
                print(process.output(), file=sys.stderr)
        self.service.stop()

    # ---- helpers ----

    def kill_installed(self):
        """Ends every copy of the installed program (the one the installer started is no child of
        the test's)."""
        subprocess.run([os.path.join(HERE, "..", "..", "tools", "win", "wine-run.sh"), "taskkill", "/F", "/IM",
                        "zunri.exe"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def uninstall_everything(self):
        self.kill_installed()
        shutil.rmtree(self.app, ignore_errors=True)
        try:
            wine("reg", "delete", UNINSTALL_KEY, "/f")
        except AssertionError:
            pass  # nothing installed

    def serve(self, folder):
        status, body = self.service.request("POST", "/__test__/update", {"release_dir": folder})
        self.assertEqual(status, 200, body)

    def manifest_requests(self):
        return sum(1 for r in self.service.requests() if r["path"] == "/desktop/latest.json")

    def downloads(self):
        return self.service.get_json("/__test__/update")["downloads"]

    def connect(self, alive=lambda: True):
        """The stand-in runtime of the program that starts next (it writes the port file when the
        program loads it), once its main page is navigated."""
        client = StandinClient.connect(self.port_file, timeout=120, alive=alive)
        os.remove(self.port_file)  # the next program's stand-in writes it anew
        client.wait_view("Zunri", lambda v: v["navigations"], 60, "the main page")
        return client

    def started_process(self, alive=lambda: True):
        """What the stand-in runtime of the program that starts next reports of its process."""
        client = self.connect(alive)
        try:
            return client.state()["process"]
        finally:
            client.close()

    def serve_and_start_a(self, folder):
        """Serves the release in folder, starts the installed A with the argument table and waits
        for its main page; returns A's wine process and A's Windows process id."""
        self.serve(folder)
        shell = start_wine("zunri-a", os.path.join(self.app, "zunri.exe"), ARGUMENTS, logdir=self.dir,
                           env={"ZUNRI_WEBVIEW2_STANDIN_PORT_FILE": windows_path(self.port_file)})
        self.processes.append(shell)
        process = self.started_process(alive=shell.running)
        self.assertEqual(process["argv"][1:], ARGUMENTS, process["command_line"])
        return shell, process["pid"]

    def install_now(self):
        wait_until(lambda: probe("press", PROMPT, "Install now")["pressed"], 90, f"the \"{PROMPT}\" prompt",
                   interval=1)

    def assert_offers_nothing(self, since):
        """The running program asks the service (20 s after its start) and shows no prompt."""
        wait_until(lambda: self.manifest_requests() > since, 90, "an update check", interval=0.5)
        time.sleep(3)
        self.assertFalse(prompt_shown())

    def assert_a_as_it_was(self):
        self.assertEqual(tree(self.app), self.before)
        self.assertEqual(uninstall_value("DisplayVersion"), VERSIONS["a"])

    # ---- the round trip ----

    def test_round_trip_installs_b_and_starts_it_with_the_same_arguments(self):
        shell, a_pid = self.serve_and_start_a(os.path.join(RELEASES, "b"))
        started = time.monotonic()
        self.install_now()
        self.assertEqual(shell.wait(90), 0, shell.output())
        # B, started by its installer: the same arguments, exactly.
        process = self.started_process()
        print(f"B started {time.monotonic() - started:.1f} s after \"Install now\"")
        self.assertNotEqual(process["pid"], a_pid)
        self.assertTrue(process["argv"][0].lower().endswith("\\appdata\\local\\programs\\zunri\\zunri.exe"),
                        process["argv"][0])
        self.assertEqual(process["argv"][1:], ARGUMENTS, process["command_line"])
        self.assertEqual(self.downloads(), 1)
        # B's program byte for byte, B's version in the uninstall entry, nothing of the swap left.
        self.assertEqual(read(os.path.join(self.app, "zunri.exe")), read(os.path.join(RELEASES, "b.zunri.exe")))
        self.assertEqual(uninstall_value("DisplayVersion"), VERSIONS["b"])
        self.assertEqual(sorted(os.listdir(self.app)), ["WebView2Loader.dll", "icon.ico", "uninstall.exe",
                                                        "zunri.exe"])
        # B reports version B: the release it is offered (B) is not newer than itself.
        self.assert_offers_nothing(self.manifest_requests())
        self.ok = True

    # ---- faults: A stays as it was ----

    def test_a_tampered_installer_or_one_signed_with_another_key_is_refused_and_a_keeps_running(self):
        tampered = os.path.join(self.dir, "tampered")
        os.makedirs(tampered)
        for name in os.listdir(os.path.join(RELEASES, "b")):
            data = bytearray(read(os.path.join(RELEASES, "b", name)))
            if name.endswith((".exe", ".zip")):
                data[len(data) // 2] ^= 0x01
            with open(os.path.join(tampered, name), "wb") as f:
                f.write(data)
        for folder in (tampered, os.path.join(RELEASES, "other-key")):
            with self.subTest(release=os.path.basename(folder)):
                shell, _ = self.serve_and_start_a(folder)
                self.install_now()
                wait_until(lambda: self.downloads() == 1, 60, "the download")
                time.sleep(3)
                self.assertTrue(shell.running(), shell.output())
                self.assert_a_as_it_was()
                shell.stop()
                self.kill_installed()
        self.ok = True

    def test_manifest_for_an_older_version_offers_nothing(self):
        shell, _ = self.serve_and_start_a(os.path.join(RELEASES, "older"))
        self.assert_offers_nothing(0)
        self.assertTrue(shell.running(), shell.output())
        self.assertEqual(self.downloads(), 0)
        self.assert_a_as_it_was()
        self.ok = True

    def test_a_file_that_cannot_be_replaced_keeps_a_and_starts_it_again(self):
        shell, _ = self.serve_and_start_a(os.path.join(RELEASES, "b"))
        # Another program holds one of the installed files open (sharing reading only).
        marker = os.path.join(self.dir, "held")
        holder = start_wine("holder", os.environ["ZUNRI_PROBE"],
                            ["hold", windows_path(os.path.join(self.app, "icon.ico")), "180000", windows_path(marker)],
                            logdir=self.dir)
        self.processes.append(holder)
        wait_until(lambda: os.path.exists(marker), 30, "the file to be held")
        self.install_now()
        self.assertEqual(shell.wait(90), 0, shell.output())
        # The installer waits (bounded), gives up, says so and starts A again, as it was.
        process = self.started_process()
        self.assertEqual(process["argv"][1:], ARGUMENTS, process["command_line"])
        wait_until(lambda: probe("press", SETUP_MESSAGE, "OK")["pressed"], 30, "the installer's message")
        self.assert_a_as_it_was()
        self.ok = True


if __name__ == "__main__":
    unittest.main(verbosity=2)
