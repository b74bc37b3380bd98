"""The Linux install program (packaging/linux/zunri-setup.run) on real files in a temporary home:
what it installs where, its options, the program's arguments passed on exactly, waiting for a
running copy, failures that leave the installed copy exactly as it was, the start at sign-in (the
XDG autostart entry) across updates, and the uninstall.

The packages here are the install program's input folder (zunri-setup.run beside payload/)
with a small stand-in for the program; signed update packages come only from tools/release."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("ZUNRI_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
SETUP = os.path.join(SOURCE_DIR, "packaging", "linux", "zunri-setup.run")
APP_ID = "app.zunri.desktop"
ICON_SIZES = ("32x32", "128x128", "256x256")

# Records its arguments, NUL-terminated, in $ZUNRI_TEST_RECORD.
RECORDER = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ZUNRI_TEST_RECORD.tmp\" && " \
           "mv \"$ZUNRI_TEST_RECORD.tmp\" \"$ZUNRI_TEST_RECORD\"\n"


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(root):
    """Every path below root with what it is: file bytes, link text, or a folder."""
    found = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                found[relative] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[relative] = ("dir",)
            else:
                with open(path, "rb") as f:
                    found[relative] = ("file", f.read(), stat.S_IMODE(os.lstat(path).st_mode))
    return found


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zunri-setup-test-")
        self.home = os.path.join(self.dir, "home")
        self.data = os.path.join(self.home, "data")
        os.makedirs(self.home)
        self.record = os.path.join(self.dir, "arguments")
        self.started = []

    def tearDown(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        # Immutable files (see test_unreplaceable_file) would stop the removal.
        subprocess.run(["chattr", "-R", "-i", self.dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def package(self, version, program=RECORDER.encode(), name="pkg"):
        """An install program's folder: zunri-setup.run and payload/ with `program` as the program."""
        root = os.path.join(self.dir, f"{name}-{version}")
        payload = os.path.join(root, "payload")
        files = {
            "bin/zunri": program,
            f"share/applications/{APP_ID}.desktop": read(os.path.join(SOURCE_DIR, "packaging", "linux",
                                                                   f"{APP_ID}.desktop")),
            f"share/metainfo/{APP_ID}.metainfo.xml": f"<component>{version}</component>\n".encode(),
            "version": f"{version}\n".encode(),
        }
        for size in ICON_SIZES:
            files[f"share/icons/hicolor/{size}/apps/{APP_ID}.png"] = f"icon {size} {version}".encode()
        for relative, data in files.items():
            path = os.path.join(payload, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        os.chmod(os.path.join(payload, "bin", "zunri"), 0o755)
        shutil.copy2(SETUP, os.path.join(root, "zunri-setup.run"))
        return root

    def env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "XDG_DATA_HOME": self.data,
               "ZUNRI_TEST_RECORD": self.record}
        env.update(extra)
        return env

    def setup(self, package, *arguments, **extra):
        result = subprocess.run([os.path.join(package, "zunri-setup.run"), *arguments], env=self.env(**extra),
                                capture_output=True, text=True, timeout=60)
        return result

    def installed_program(self):
        return os.path.join(self.home, ".local", "lib", "zunri", "current", "zunri")

    def recorded(self, timeout=10):
        wait_until(lambda: os.path.exists(self.record), timeout, "the program to record its arguments")
        with open(self.record, "rb") as f:
            data = f.read()
        return [a.decode("utf-8", "surrogateescape") for a in data.split(b"\0")[:-1]]

    def assert_no_leftovers(self):
        for base, dirs, files in os.walk(self.home):
            for name in dirs + files:
                self.assertNotRegex(name, r"\.(new|old)-|^\.new-", os.path.join(base, name))


class Install(Fixture):
    def test_installs_the_program_entry_and_icons_for_the_user(self):
        package = self.package("1.0.0")
        result = self.setup(package, "/P")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("installed Zunri 1.0.0", result.stdout)
        local = os.path.join(self.home, ".local")
        self.assertEqual(read(self.installed_program()), RECORDER.encode())
        self.assertTrue(os.access(self.installed_program(), os.X_OK))
        self.assertEqual(os.path.realpath(os.path.join(local, "bin", "zunri")), os.path.realpath(self.installed_program()))
        self.assertRegex(os.readlink(os.path.join(local, "lib", "zunri", "current")), r"^1\.0\.0-[A-Za-z0-9]{6}$")
        entry = read(os.path.join(self.data, "applications", f"{APP_ID}.desktop")).decode()
        self.assertIn(f'\nExec="{local}/bin/zunri"\n', entry)
        self.assertIn("\nIcon=app.zunri.desktop\n", entry)
        for size in ICON_SIZES:
            icon = os.path.join(self.data, "icons", "hicolor", size, "apps", f"{APP_ID}.png")
            self.assertEqual(read(icon), f"icon {size} 1.0.0".encode())
        self.assertTrue(os.path.exists(os.path.join(self.data, "metainfo", f"{APP_ID}.metainfo.xml")))
        self.assertFalse(os.path.exists(self.record), "started without /R")
        self.assert_no_leftovers()

    def test_without_xdg_data_home_the_entry_goes_to_local_share(self):
        env_package = self.package("1.0.0")
        result = subprocess.run([os.path.join(env_package, "zunri-setup.run"), "/S"],
                                env={"PATH": os.environ["PATH"], "HOME": self.home}, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.home, ".local", "share", "applications", f"{APP_ID}.desktop")))

    def test_options(self):
        cases = [
            # (arguments, exit status, output expected, installed)
            (["/S"], 0, False, True),
            (["/P"], 0, True, True),
            ([], 0, True, True),
            (["/S", "/UPDATE"], 0, False, True),
            (["/X"], 2, None, False),
            (["--silent"], 2, None, False),
        ]
        for arguments, status, talks, installed in cases:
            with self.subTest(arguments=arguments):
                shutil.rmtree(self.home, ignore_errors=True)
                os.makedirs(self.home)
                result = self.setup(self.package("1.0.0", name="opt"), *arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                if talks is not None:
                    self.assertEqual(bool(result.stdout), talks, result.stdout)
                self.assertEqual(os.path.exists(self.installed_program()), installed)
                if status == 2:
                    self.assertIn("unknown option", result.stderr)

    def test_restart_passes_the_arguments_on_exactly(self):
        cases = [
            [],
            ["plain"],
            ["with blank", "two  blanks"],
            ['say "hi"', '"', 'a\\"b'],
            ["C:\\My Files\\", "trailing\\"],
            [""],
            ["", "", "x"],
            ["grüße", "日本語", "émoji 🎉"],
            ["/S", "/UPDATE", "/R", "/ARGS", "/D=x"],
            ["--name=a b"],
            ["tab\there", "line\nbreak", "$HOME", "`id`", "*", "'single'"],
        ]
        package = self.package("1.0.0")
        for arguments in cases:
            with self.subTest(arguments=arguments):
                if os.path.exists(self.record):
                    os.remove(self.record)
                result = self.setup(package, "/S", "/R", "/ARGS", *arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.recorded(), arguments)

    def test_options_after_args_belong_to_the_program(self):
        result = self.setup(self.package("1.0.0"), "/R", "/ARGS", "/S", "/X")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("installed", result.stdout)  # not silent: /S came after /ARGS
        self.assertEqual(self.recorded(), ["/S", "/X"])

    def test_an_update_replaces_the_installed_copy_and_removes_the_old_one(self):
        self.assertEqual(self.setup(self.package("1.0.0", b"#!/bin/sh\necho one\n")).returncode, 0)
        first = os.readlink(os.path.join(self.home, ".local", "lib", "zunri", "current"))
        result = self.setup(self.package("1.1.0"), "/P", "/UPDATE", "/R", "/ARGS", "again")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(self.installed_program()), RECORDER.encode())
        lib = os.path.join(self.home, ".local", "lib", "zunri")
        self.assertEqual(sorted(os.listdir(lib)), sorted(["current", os.readlink(os.path.join(lib, "current"))]))
        self.assertNotIn(first, os.listdir(lib))
        self.assertEqual(read(os.path.join(self.data, "icons", "hicolor", "32x32", "apps", f"{APP_ID}.png")),
                         b"icon 32x32 1.1.0")
        self.assertEqual(self.recorded(), ["again"])
        self.assert_no_leftovers()

    def test_an_update_removes_the_folder_the_shell_unpacked_it_into(self):
        # The shell's staging folder goes once an update has ended, failed or not; any other
        # folder stays, and so does a staging folder used for a plain install.
        cases = [  # folder name, options, a failing package, exit status, removed
            ("Zunri-1.1.0-updater-a1b2", ["/S", "/UPDATE"], False, 0, True),
            ("Zunri-1.1.0-updater-c3d4", ["/S", "/UPDATE"], True, 1, True),
            ("Zunri-1.1.0-updater-e5f6", ["/S"], False, 0, False),
            ("downloads", ["/S", "/UPDATE"], False, 0, False),
        ]
        for name, options, failing, status, removed in cases:
            with self.subTest(name=name, options=options, failing=failing):
                package = self.package("1.1.0", name=name)
                if failing:
                    os.remove(os.path.join(package, "payload", "version"))
                result = self.setup(package, *options)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(not os.path.exists(package), removed)


def autostart_path(config_home):
    return os.path.join(config_home, "autostart", f"{APP_ID}.desktop")


class Autostart(Fixture):
    """The XDG autostart entry: made by a first install, then left as the user keeps it."""

    def entry(self, config_home=None):
        path = autostart_path(config_home or os.path.join(self.home, ".config"))
        return read(path).decode() if os.path.exists(path) else None

    def test_a_first_install_starts_zunri_at_sign_in_in_the_background(self):
        result = self.setup(self.package("1.0.0"), "/S")
        self.assertEqual(result.returncode, 0, result.stderr)
        entry = self.entry()
        self.assertIsNotNone(entry, "no autostart entry")
        program = os.path.join(self.home, ".local", "bin", "zunri")
        self.assertIn(f'\nExec="{program}" --background\n', entry)
        self.assertEqual(entry.count("\nExec="), 1)
        self.assertIn("\nType=Application\n", entry)
        self.assertNotIn("Hidden=", entry)
        self.assertEqual(stat.S_IMODE(os.stat(autostart_path(os.path.join(self.home, ".config"))).st_mode), 0o644)

    def test_the_flag_chooses_and_xdg_config_home_is_honoured(self):
        config = os.path.join(self.dir, "config")
        cases = [  # flag, entry made
            ([], True),
            (["/AUTOSTART=1"], True),
            (["/AUTOSTART=0"], False),
        ]
        for flag, made in cases:
            with self.subTest(flag=flag):
                shutil.rmtree(self.home, ignore_errors=True)
                shutil.rmtree(config, ignore_errors=True)
                os.makedirs(self.home)
                result = self.setup(self.package("1.0.0"), "/S", *flag, XDG_CONFIG_HOME=config)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.entry(config) is not None, made)
                self.assertFalse(os.path.exists(os.path.join(self.home, ".config")))

    def test_an_update_keeps_the_users_choice(self):
        hidden = None  # the installed entry with Hidden=true, made below

        def remove(path):
            os.remove(path)

        def hide(path):
            nonlocal hidden
            with open(path, "a") as f:
                f.write("Hidden=true\n")
            hidden = read(path).decode()

        def gnome_off(path):
            with open(path, "a") as f:
                f.write("X-GNOME-Autostart-enabled=false\n")

        cases = [  # what the user did after installing, flags of the update, entry expected after
            ("nothing", None, [], "as installed"),
            ("removed it", remove, [], None),
            ("set Hidden=true", hide, [], "as left"),
            ("turned it off in GNOME", gnome_off, [], "as left"),
            ("removed it, then asked for it", remove, ["/AUTOSTART=1"], "as installed"),
            ("nothing, then declined it", None, ["/AUTOSTART=0"], None),
            ("installed without it", "declined", [], None),
        ]
        for what, change, flags, expected in cases:
            with self.subTest(what=what):
                shutil.rmtree(self.home, ignore_errors=True)
                os.makedirs(self.home)
                first = ["/AUTOSTART=0"] if change == "declined" else []
                self.assertEqual(self.setup(self.package("1.0.0"), "/S", *first).returncode, 0)
                path = autostart_path(os.path.join(self.home, ".config"))
                installed = self.entry()
                if callable(change):
                    change(path)
                left = self.entry()
                result = self.setup(self.package("1.1.0"), "/S", "/UPDATE", *flags)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("1.1.0-", os.readlink(os.path.join(self.home, ".local", "lib", "zunri", "current")))
                after = self.entry()
                if expected is None:
                    self.assertIsNone(after)
                elif expected == "as installed":
                    self.assertEqual(after, installed)
                else:
                    self.assertEqual(after, left)
                if change is hide:
                    self.assertEqual(after, hidden)
                self.assert_no_leftovers()


class Uninstall(Fixture):
    """The per-user uninstall: zunri-uninstall, or the install program's /UNINSTALL."""

    def install(self, *flags):
        result = self.setup(self.package("1.0.0"), "/S", *flags)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The user's data, as the shell writes it: the window-state file and the pages' data.
        self.user_data = {
            os.path.join(self.home, ".config", APP_ID, ".window-state.json"): b'{"main": {}}',
            os.path.join(self.data, APP_ID, "cookies.sqlite"): b"cookies",
            os.path.join(self.data, APP_ID, "cache", "entry"): b"cached",
        }
        for path, data in self.user_data.items():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def uninstall(self, *flags, through="command"):
        if through == "command":
            command = [os.path.join(self.home, ".local", "bin", "zunri-uninstall"), *flags]
        else:
            command = [os.path.join(self.package("1.0.0", name="again"), "zunri-setup.run"), "/UNINSTALL", *flags]
        return subprocess.run(command, env=self.env(), capture_output=True, text=True, timeout=60)

    def files(self):
        """What is left below home that is not a folder."""
        return {path: entry for path, entry in tree(self.home).items() if entry[0] != "dir"}

    def test_removes_the_program_and_its_entries_and_keeps_the_users_data(self):
        for through in ("command", "flag"):
            with self.subTest(through=through):
                shutil.rmtree(self.home, ignore_errors=True)
                os.makedirs(self.home)
                self.install()
                self.assertTrue(os.path.exists(autostart_path(os.path.join(self.home, ".config"))))
                result = self.uninstall(through=through)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("removed Zunri", result.stdout)
                self.assertIn(f"your data stays in {self.home}/.config/{APP_ID}", result.stdout)
                kept = {os.path.relpath(path, self.home): ("file", data, 0o644)
                        for path, data in self.user_data.items()}
                self.assertEqual(self.files(), kept)
                self.assertFalse(os.path.exists(os.path.join(self.home, ".local", "lib", "zunri")))

    def test_remove_data_removes_the_users_data_too(self):
        self.install()
        result = self.uninstall("/S", "/REMOVEDATA")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(self.files(), {})
        self.assertFalse(os.path.exists(os.path.join(self.home, ".config", APP_ID)))
        self.assertFalse(os.path.exists(os.path.join(self.data, APP_ID)))
        self.assertTrue(os.path.isdir(os.path.join(self.data, "applications")))  # other programs' folders stay

    def test_an_autostart_entry_the_user_changed_goes_too_and_foreign_files_stay(self):
        self.install()
        with open(autostart_path(os.path.join(self.home, ".config")), "a") as f:
            f.write("Hidden=true\n")
        # A zunri in ~/.local/bin that is not this installation's link, and another program's entry.
        bin_zunri = os.path.join(self.home, ".local", "bin", "zunri")
        os.remove(bin_zunri)
        with open(bin_zunri, "w") as f:
            f.write("someone else's\n")
        other = os.path.join(self.home, ".config", "autostart", "other.desktop")
        with open(other, "w") as f:
            f.write("[Desktop Entry]\n")
        result = self.uninstall("/S")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(autostart_path(os.path.join(self.home, ".config"))))
        self.assertEqual(read(bin_zunri), b"someone else's\n")
        self.assertTrue(os.path.exists(other))

    def test_a_later_install_is_a_first_install_again(self):
        self.install("/AUTOSTART=0")
        self.assertEqual(self.uninstall("/S").returncode, 0)
        self.assertEqual(self.setup(self.package("1.1.0"), "/S").returncode, 0)
        self.assertTrue(os.path.exists(autostart_path(os.path.join(self.home, ".config"))))

    def test_options_that_do_not_go_together(self):
        self.install()
        before = tree(self.home)
        for flags in (["/UNINSTALL", "/UPDATE"], ["/UNINSTALL", "/R"], ["/UNINSTALL", "/AUTOSTART=1"],
                      ["/REMOVEDATA"], ["/S", "/REMOVEDATA"]):
            with self.subTest(flags=flags):
                result = self.setup(self.package("1.0.0", name="opts"), *flags)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(tree(self.home), before)


class Running(Fixture):
    """A copy of sleep stands for the program, so its process runs the installed file."""

    def install_sleeper(self):
        with open(shutil.which("sleep"), "rb") as f:
            sleeper = f.read()
        self.assertEqual(self.setup(self.package("1.0.0", sleeper)).returncode, 0)
        process = subprocess.Popen([os.path.join(self.home, ".local", "bin", "zunri"), "30"])
        self.started.append(process)
        wait_until(lambda: os.path.exists(f"/proc/{process.pid}/exe") and
                   os.readlink(f"/proc/{process.pid}/exe").startswith(os.path.realpath(self.home)),
                   10, "the program to run")
        return process

    def test_a_plain_install_refuses_while_the_program_runs(self):
        self.install_sleeper()
        before = tree(self.home)
        result = self.setup(self.package("1.1.0"), "/S")
        self.assertEqual(result.returncode, 1)
        self.assertIn("Zunri is running", result.stderr)
        self.assertEqual(tree(self.home), before)

    def test_uninstall_refuses_while_the_program_runs(self):
        self.install_sleeper()
        before = tree(self.home)
        result = subprocess.run([os.path.join(self.home, ".local", "bin", "zunri-uninstall"), "/S", "/REMOVEDATA"],
                                env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Zunri is running", result.stderr)
        self.assertEqual(tree(self.home), before)

    def test_an_update_waits_for_the_program_to_end(self):
        process = self.install_sleeper()
        setup = subprocess.Popen([os.path.join(self.package("1.1.0"), "zunri-setup.run"), "/S", "/UPDATE"],
                                 env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(1)
        self.assertIsNone(setup.poll(), "the install program did not wait")
        self.assertIn("1.0.0-", os.readlink(os.path.join(self.home, ".local", "lib", "zunri", "current")))
        process.terminate()
        out, err = setup.communicate(timeout=30)
        self.assertEqual(setup.returncode, 0, err)
        self.assertIn("1.1.0-", os.readlink(os.path.join(self.home, ".local", "lib", "zunri", "current")))

    def test_an_update_gives_up_when_the_program_does_not_end(self):
        self.install_sleeper()
        before = tree(self.home)
        result = self.setup(self.package("1.1.0"), "/S", "/UPDATE", ZUNRI_SETUP_WAIT_SECONDS="1")
        self.assertEqual(result.returncode, 1)
        self.assertIn("still running", result.stderr)
        self.assertEqual(tree(self.home), before)


class Failures(Fixture):
    """An update that cannot complete leaves the installed copy byte for byte as it was, leaves no
    temporary file behind, fails with status 1, and with /R starts the copy that stayed."""

    def install_first(self):
        result = self.setup(self.package("1.0.0"))
        self.assertEqual(result.returncode, 0, result.stderr)
        return tree(self.home)

    def update_fails(self, before, message):
        result = self.setup(self.package("1.1.0"), "/S", "/UPDATE", "/R", "/ARGS", "a b", "")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(message, result.stderr)
        self.assertIn("nothing was changed", result.stderr)
        self.assertEqual(tree(self.home), before)
        self.assert_no_leftovers()
        self.assertEqual(self.recorded(), ["a b", ""])  # the old copy, started again

    def test_a_folder_that_cannot_be_made(self):
        before = self.install_first()
        # A file where the new icon's folder would go: the icon cannot be written.
        shutil.rmtree(os.path.join(self.data, "icons", "hicolor", "256x256"))
        with open(os.path.join(self.data, "icons", "hicolor", "256x256"), "w") as f:
            f.write("in the way")
        before = tree(self.home)
        self.update_fails(before, "could not prepare")

    def test_an_unreplaceable_file(self):
        before = self.install_first()
        entry = os.path.join(self.data, "applications", f"{APP_ID}.desktop")
        if subprocess.run(["chattr", "+i", entry], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("this file system cannot make a file immutable")
        self.update_fails(before, "could not prepare")

    def test_a_folder_without_write_permission(self):
        if os.geteuid() == 0:
            self.skipTest("permissions do not bind root")
        before = self.install_first()
        os.chmod(os.path.join(self.data, "metainfo"), 0o555)
        try:
            self.update_fails(before, "could not prepare")
        finally:
            os.chmod(os.path.join(self.data, "metainfo"), 0o755)

    def test_an_incomplete_package(self):
        before = self.install_first()
        package = self.package("1.1.0")
        os.remove(os.path.join(package, "payload", "share", "icons", "hicolor", "128x128", "apps", f"{APP_ID}.png"))
        result = self.setup(package, "/S", "/UPDATE")
        self.assertEqual(result.returncode, 1)
        self.assertIn("the package is incomplete", result.stderr)
        self.assertEqual(tree(self.home), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
