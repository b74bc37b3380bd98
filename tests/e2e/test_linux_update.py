"""The Linux update round trip with real releases (made by tools/release, see
make_update_releases.py): version A is installed with its install program into a home of its own
and started with a table of arguments; the stand-in serves version B; "Install now" ends A, the
install program replaces the files and starts B with the same arguments; B's update check finds
B's own version not newer. Faults: a tampered package, a package signed with another key, a
manifest for an older version, and a file the install program cannot replace leave the installed
copy exactly as it was, with A running."""

import os
import signal
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SKIP = harness.shell_skip_reason()
RELEASES = os.environ.get("ZUNRI_E2E_RELEASES", "")
PROMPT_TITLE = "Zunri update"
PROMPT_TIMEOUT = 60  # the first check runs 20 s after the start
# The program's arguments, which must come back exactly after the update.
ARGUMENTS = ["two words", 'say "hi"', "C:\\My Files\\", "", "grüße 日本語", "/S", "--name=a b", "back\\\"slash"]


def release_zip(name):
    folder = os.path.join(RELEASES, name)
    [zip_name] = [n for n in os.listdir(folder) if n.endswith(".zip")]
    return os.path.join(folder, zip_name)


def tree(root):
    """Every path below root: file bytes, link text or folder."""
    found = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            if os.path.islink(path):
                found[os.path.relpath(path, root)] = ("link", os.readlink(path))
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, root)] = ("file", f.read())
    return found


def processes_of(program):
    """Pids of the processes running this file (by its real path)."""
    real = os.path.realpath(program)
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == real:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0")[:-1]]


class LinuxUpdate(unittest.TestCase):
    def setUp(self):
        if SKIP:
            self.skipTest(SKIP)
        if not RELEASES or not os.path.exists(os.path.join(RELEASES, "b", "latest.json")):
            self.skipTest("the releases were not made (e2e_make_update_releases)")
        self.session = harness.Session(wm=True)
        self.ok = False
        self.started_pids = []
        try:
            self.standin = self.session.start_standin()
            self.shell = self.session.shell({"TMPDIR": self.session.dir})
            self.home = self.shell.env["HOME"]
            self.data = self.shell.env["XDG_DATA_HOME"]
            self.install(release_zip("a"))
            self.program = os.path.join(self.home, ".local", "lib", "zunri", "current", "zunri")
            self.a_program = os.path.realpath(self.program)
            self.before = self.installed()
        except BaseException:
            print(self.session.logs())
            self.session.close()
            raise

    def tearDown(self):
        for pid in self.started_pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if not self.ok:
            print(self.session.logs())
        subprocess.run(["chattr", "-R", "-i", self.session.dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session.close()

    def install(self, package):
        """Unpacks a release's ZIP and runs its install program, as a user installs the first time."""
        folder = os.path.join(self.session.dir, "unpacked-" + os.path.basename(package))
        with zipfile.ZipFile(package) as archive:
            archive.extractall(folder)
        setup = os.path.join(folder, "zunri-setup.run")
        os.chmod(setup, 0o755)
        os.chmod(os.path.join(folder, "payload", "bin", "zunri"), 0o755)
        result = subprocess.run([setup, "/S"], env=self.shell.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def installed(self):
        """The installed files (the web views keep their own data beside them, in XDG_DATA_HOME)."""
        found = {"local": tree(os.path.join(self.home, ".local"))}
        for folder in ("applications", "icons", "metainfo"):
            found[folder] = tree(os.path.join(self.data, folder))
        return found

    def serve(self, name):
        status, body = self.standin.request("POST", "/__test__/update", {"release_dir": os.path.join(RELEASES, name)})
        self.assertEqual(status, 200, body)

    def start_a(self):
        self.started = time.monotonic()
        self.shell.start(os.path.join(self.home, ".local", "bin", "zunri"), ARGUMENTS)
        self.shell.main_window()

    def answer_prompt(self, key):
        self.session.display.press_in(self.shell.window(PROMPT_TITLE, timeout=PROMPT_TIMEOUT), key)

    def relaunched(self, program, old_pid):
        """The process the install program started, running `program`, other than old_pid."""
        def find():
            return [pid for pid in processes_of(program) if pid != old_pid]
        [pid] = harness.wait_until(find, 90, f"a new process of {program}")
        self.started_pids.append(pid)
        return pid

    def assert_no_leftovers(self):
        for base, dirs, files in os.walk(self.home):
            for name in dirs + files:
                self.assertNotRegex(name, r"\.(new|old)-", os.path.join(base, name))
        lib = os.path.join(self.home, ".local", "lib", "zunri")
        self.assertEqual(sorted(os.listdir(lib)), sorted(["current", os.readlink(os.path.join(lib, "current"))]))

    def assert_staging_folder_goes(self):
        """The folder the shell unpacked the update into (in TMPDIR) goes when the install program ends."""
        harness.wait_until(lambda: not [n for n in os.listdir(self.session.dir) if "-updater-" in n], 30,
                           "the update's staging folder to go")

    def manifest_requests(self):
        return sum(1 for r in self.standin.requests() if r["path"] == "/desktop/latest.json")

    def assert_offers_nothing(self, pid, since):
        """The process asks the service (20 s after its start) and shows no prompt."""
        harness.wait_until(lambda: self.manifest_requests() > since, PROMPT_TIMEOUT, "an update check")
        time.sleep(3)
        titles = [self.session.display.title(w) for w in self.session.display.windows(pid=pid)]
        self.assertNotIn(PROMPT_TITLE, titles)

    def test_round_trip_installs_b_and_starts_it_with_the_same_arguments(self):
        # A's install made the sign-in entry; the user then turned it off, which B keeps.
        autostart = os.path.join(self.shell.env["XDG_CONFIG_HOME"], "autostart", "app.zunri.desktop.desktop")
        with open(autostart) as f:
            self.assertIn(" --background\n", f.read())
        with open(autostart, "a") as f:
            f.write("Hidden=true\n")
        with open(autostart, "rb") as f:
            turned_off = f.read()
        self.serve("b")
        self.start_a()
        old_pid = self.shell.pid
        self.answer_prompt("Return")  # "Install now"
        self.assertEqual(self.shell.process.wait(60), 0, self.shell.process.output())
        new_pid = self.relaunched(self.program, old_pid)
        print(f"B started {time.monotonic() - self.started:.1f} s after A")
        # B's program, byte for byte, in a new version folder; A's folder is gone.
        with zipfile.ZipFile(release_zip("b")) as archive:
            b_program = archive.read("payload/bin/zunri")
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), b_program)
        self.assertNotEqual(os.path.realpath(self.program), self.a_program)
        self.assertFalse(os.path.exists(self.a_program))
        self.assertEqual(command_line(new_pid)[1:], ARGUMENTS)
        self.assert_no_leftovers()
        self.assert_staging_folder_goes()
        with open(autostart, "rb") as f:
            self.assertEqual(f.read(), turned_off)
        # B reports version B: the release it is offered (B) is not newer than itself.
        since = self.manifest_requests()
        self.assert_offers_nothing(new_pid, since)
        self.assertTrue(os.path.exists(f"/proc/{new_pid}"))
        self.ok = True

    def test_tampered_package_is_refused(self):
        tampered = os.path.join(self.session.dir, "tampered")
        os.makedirs(tampered)
        for name in os.listdir(os.path.join(RELEASES, "b")):
            with open(os.path.join(RELEASES, "b", name), "rb") as f:
                data = bytearray(f.read())
            if name.endswith(".zip"):
                data[len(data) // 2] ^= 0x01
            with open(os.path.join(tampered, name), "wb") as f:
                f.write(data)
        status, body = self.standin.request("POST", "/__test__/update", {"release_dir": tampered})
        self.assertEqual(status, 200, body)
        self.refused_after_install_now()

    def refused_after_install_now(self):
        """With the release served: "Install now" downloads it, the shell refuses it before writing
        anything, and keeps running."""
        self.start_a()
        self.answer_prompt("Return")
        harness.wait_until(lambda: self.standin.get_json("/__test__/update")["downloads"] == 1, 60, "the download")
        time.sleep(3)
        self.assertTrue(self.shell.process.running(), self.shell.process.output())
        self.assertEqual(self.installed(), self.before)
        self.assertEqual([n for n in os.listdir(self.session.dir) if "-updater-" in n], [])
        self.ok = True

    def test_package_signed_with_another_key_is_refused(self):
        self.serve("other-key")
        self.refused_after_install_now()

    def test_manifest_for_an_older_version_offers_nothing(self):
        self.serve("older")
        self.start_a()
        self.assert_offers_nothing(self.shell.pid, 0)
        self.assertTrue(self.shell.process.running())
        self.assertEqual(self.standin.get_json("/__test__/update")["downloads"], 0)
        self.assertEqual(self.installed(), self.before)
        self.ok = True

    def test_a_file_that_cannot_be_replaced_keeps_a_and_starts_it_again(self):
        entry = os.path.join(self.data, "applications", "app.zunri.desktop.desktop")
        if subprocess.run(["chattr", "+i", entry], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("this file system cannot make a file immutable")
        self.serve("b")
        self.start_a()
        old_pid = self.shell.pid
        self.answer_prompt("Return")
        self.assertEqual(self.shell.process.wait(60), 0, self.shell.process.output())
        new_pid = self.relaunched(self.a_program, old_pid)
        self.assertEqual(command_line(new_pid)[1:], ARGUMENTS)
        self.assertIn("nothing was changed", self.shell.process.output())
        self.assertEqual(self.installed(), self.before)
        self.assert_no_leftovers()
        self.assert_staging_folder_goes()
        self.ok = True


if __name__ == "__main__":
    unittest.main(verbosity=2)
