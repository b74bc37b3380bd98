"""The .deb made by tools/release: what it installs, and that a shell installed from it offers no
self-updates and says so on standard error. The package is unpacked into a folder of its own
(dpkg-deb -x), never installed into the system."""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SKIP = harness.shell_skip_reason()
RELEASES = os.environ.get("ZUNRI_E2E_RELEASES", "")
MESSAGE = "installed by the system's package manager"


def deb_path():
    folder = os.path.join(RELEASES, "b")
    found = [n for n in os.listdir(folder) if n.endswith(".deb")] if os.path.isdir(folder) else []
    return os.path.join(folder, found[0]) if found else None


class SystemPackage(unittest.TestCase):
    def setUp(self):
        if SKIP:
            self.skipTest(SKIP)
        self.deb = deb_path()
        if not self.deb:
            self.skipTest("the releases were not made (e2e_make_update_releases)")

    def test_contents(self):
        info = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Architecture", "Depends"],
                              capture_output=True, text=True, check=True).stdout
        self.assertIn("Package: zunri\n", info)
        self.assertIn("Version: 1.1.0\n", info)
        self.assertIn("Architecture: amd64\n", info)
        self.assertIn("libwebkit2gtk-4.1-0", info)
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True, check=True).stdout
        for path in ["./usr/lib/zunri/zunri", "./usr/lib/zunri/system-package",
                     "./usr/share/applications/app.zunri.desktop.desktop",
                     "./usr/share/metainfo/app.zunri.desktop.metainfo.xml",
                     "./usr/share/icons/hicolor/256x256/apps/app.zunri.desktop.png",
                     "./usr/bin/zunri -> ../lib/zunri/zunri"]:
            self.assertIn(path, listing)

    def test_a_shell_from_the_package_offers_no_self_updates(self):
        session = harness.Session(wm=True)
        ok = False
        try:
            standin = session.start_standin()
            # A newer release is on offer (B's manifest, said to be 9.0.0): a self-updating shell
            # would ask about it after 20 s.
            with open(os.path.join(RELEASES, "b", "latest.json")) as f:
                offered = dict(json.load(f), version="9.0.0")
            status, body = standin.request("POST", "/__test__/update", {
                "release_dir": os.path.join(RELEASES, "b"), "manifest_body": json.dumps(offered)})
            self.assertEqual(status, 200, body)
            root = os.path.join(session.dir, "root")
            subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
            shell = session.shell({"TMPDIR": session.dir})
            shell.start(os.path.join(root, "usr", "bin", "zunri"))
            shell.main_window()
            harness.wait_until(lambda: MESSAGE in shell.process.output(), 30, "the message about self-updates")
            self.assertIn(f"({root}/usr/lib/zunri/system-package): self-updates are off", shell.process.output())
            time.sleep(30)  # past the first check's time: a self-updating shell would be asking now
            self.assertTrue(shell.process.running())
            self.assertNotIn("Zunri update", [session.display.title(w) for w in session.display.windows(pid=shell.pid)])
            # Only the pages were fetched. (The stand-in cannot tell its clients apart, so a request
            # of some other process on this port is not held against the shell.)
            self.assertEqual(standin.get_json("/__test__/update")["downloads"], 0)
            ok = True
        finally:
            if not ok:
                print(session.logs())
            session.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
