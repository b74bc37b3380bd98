"""The update flow of the real zunri.exe under wine, with the stand-in WebView2 runtime beside
it and the stand-in Zunri service (tools/stand-in, HTTPS on 127.0.0.1) offering a newer release
whose file is a real Windows program that records the command line it gets: the update task
asks the service, the prompt appears, "Install now" stages and starts the installer with
/P /UPDATE /R /ARGS, and the shell ends with exit status 0. Paths from the environment:
ZUNRI_EXE, ZUNRI_STANDIN_DLL, ZUNRI_PROBE, ZUNRI_RECORDER, ZUNRI_E2E_STANDIN_DIR (the service's
set-up folder; empty when the build trusts no test CA), ZUNRI_E2E_ORIGIN."""

import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "webview2_standin"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from standin_client import StandinClient, windows_path  # noqa: E402
from test_shell_e2e import probe  # noqa: E402
from wine_process import start_wine, wait_until  # noqa: E402

SERVICE_DIR = os.environ.get("ZUNRI_E2E_STANDIN_DIR", "")
OFFERED = "99.0.0"


@unittest.skipUnless(SERVICE_DIR and os.path.exists(os.path.join(SERVICE_DIR, "minisign.key")),
                     "the build trusts no stand-in service (configure with ZUNRI_TEST_CA_FILE=<build>/stand-in/ca.pem)")
class UpdateUnderWine(unittest.TestCase):
    def test_install_now_starts_the_staged_installer_and_ends_with_status_0(self):
        from harness import StandIn  # the Linux end-to-end harness's service, with its port lock

        folder = tempfile.mkdtemp(prefix="zunri-win-update-")
        shutil.copy(os.environ["ZUNRI_EXE"], folder)
        shutil.copy(os.environ["ZUNRI_STANDIN_DLL"], os.path.join(folder, "WebView2Loader.dll"))
        record = os.path.join(folder, "installer-command-line.txt")
        port_file = os.path.join(folder, "control-port")
        service = StandIn(folder, standin_dir=SERVICE_DIR)
        shell = client = None
        try:
            status, body = service.request("POST", "/__test__/update", {
                "version": OFFERED, "package": "program", "program": os.environ["ZUNRI_RECORDER"]})
            self.assertEqual(status, 200, body)
            shell = start_wine("zunri", os.path.join(folder, "zunri.exe"), logdir=folder,
                                env={"ZUNRI_WEBVIEW2_STANDIN_PORT_FILE": windows_path(port_file),
                                     "ZUNRI_RECORD_FILE": windows_path(record)})
            client = StandinClient.connect(port_file, alive=shell.running)
            client.wait_view("Zunri", lambda v: v["navigations"], 60, "the main page")
            # The task asks 20 s after start; the prompt follows the manifest.
            wait_until(lambda: probe("press", "Zunri update", "Install now")["pressed"], 90,
                       "the update prompt's \"Install now\"", interval=1)
            self.assertEqual(shell.wait(90), 0, shell.output())
            wait_until(lambda: os.path.exists(record), 30, "the installer to start")
            with open(record, encoding="utf-8") as f:
                line = f.read()
            self.assertTrue(line.endswith(" /P /UPDATE /R /ARGS"), line)
            self.assertIn(f"-{OFFERED}-installer.exe", line)
            paths = [entry["path"] for entry in service.requests()]
            self.assertIn("/desktop/latest.json", paths)
            self.assertEqual(json.loads(service.request("GET", "/__test__/update")[1])["downloads"], 1)
        finally:
            if client:
                client.close()
            if shell:
                shell.stop()
            service.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
