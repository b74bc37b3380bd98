"""The stand-in WebView2 runtime against a minimal host (host_driver.cpp) under wine: what it
records of the host's set-up, and what the host sees when the test acts as the page through
the control channel. Paths: ZUNRI_STANDIN_DIR (the folder of WebView2Loader.dll and the
driver)."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from standin_client import StandinClient, windows_path  # noqa: E402
from wine_process import start_wine  # noqa: E402

STANDIN_DIR = os.environ.get("ZUNRI_STANDIN_DIR", "")
VIEW = "Standin driver"
PAGE = "https://localhost:8443/web/"


class StandinRuntime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.logdir = tempfile.mkdtemp(prefix="zunri-standin-")
        port_file = os.path.join(cls.logdir, "control-port")
        cls.driver = start_wine("driver", os.path.join(STANDIN_DIR, "webview2_standin_driver.exe"),
                                 env={"ZUNRI_WEBVIEW2_STANDIN_PORT_FILE": windows_path(port_file)},
                                 logdir=cls.logdir)
        try:
            cls.client = StandinClient.connect(port_file, alive=cls.driver.running)
            cls.client.wait_view(VIEW, lambda v: v["source"] == PAGE, 30, "the driver's first navigation")
        except BaseException:
            cls.driver.stop()
            print(cls.driver.output(), file=sys.stderr)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()

    def test_a_records_the_hosts_set_up(self):
        state = self.client.state()
        environment = state["environment"]
        self.assertEqual(environment["user_data_folder"], "C:\\standin-driver-data")
        self.assertEqual(environment["language"], "en-GB")
        self.assertEqual(environment["schemes"], [{"name": "echo", "treat_as_secure": True, "has_authority": True,
                                                   "allowed_origins": ["https://localhost:8443"]}])
        [view] = state["views"]
        self.assertEqual(view["title"], VIEW)
        self.assertEqual(view["bounds"], [10, 20, 310, 220])
        self.assertEqual(view["background"], [0, 255, 255, 255])
        self.assertEqual(view["settings_put"], {name: False for name in (
            "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled",
            "AreBrowserAcceleratorKeysEnabled")})
        self.assertEqual([(s["text"], s["completed"]) for s in view["scripts"]], [("window.driverScript = true;", True)])
        self.assertEqual(view["filters"], [{"uri": "echo:*", "context": 0, "kinds": 0xFFFFFFFF, "with_kinds": True}])
        self.assertEqual(view["navigations"], [PAGE])
        self.assertEqual(view["navigations_before_scripts_ready"], 0)
        self.assertEqual(state["not_implemented"], [])
        self.assertEqual(state["thread_violations"], [])

    def test_custom_scheme_requests_reach_the_host_with_method_origin_and_body(self):
        # The driver answers from its queue after taking a deferral: the stand-in waits for it.
        for method, body in (("POST", '{"rects":[1,2]}'), ("POST", "Grüße, 世界"), ("GET", None)):
            with self.subTest(method=method, body=body):
                answer = self.client.request(VIEW, method, "echo://localhost/buddy_show",
                                             {"Origin": "https://localhost:8443", "Content-Type": "text/plain"}, body)
                self.assertTrue(answer["raised"])
                self.assertEqual(answer.get("failed"), None)
                self.assertEqual((answer["status"], answer["reason"]), (200, "OK"))
                self.assertEqual(answer["headers"], {"Access-Control-Allow-Origin": "https://localhost:8443",
                                                     "X-Method": method})
                self.assertEqual(answer["body"], body or "")

    def test_requests_the_runtime_would_not_raise_fail_without_reaching_the_host(self):
        cases = [
            ("an origin the registration does not allow", "echo://localhost/x", {"Origin": "https://other:8443"},
             "the origin is not allowed for the scheme"),
            ("a scheme nobody registered", "nope://localhost/x", {"Origin": "https://localhost:8443"},
             "the scheme is not registered"),
            ("an https request no filter matches", "https://localhost:8443/x", {}, "no filter matches: not intercepted"),
        ]
        for what, url, headers, failure in cases:
            with self.subTest(what):
                answer = self.client.request(VIEW, "POST", url, headers, "x")
                self.assertFalse(answer["raised"])
                self.assertEqual(answer["failed"], failure)

    def test_web_messages_carry_their_source_and_the_hosts_scripts_come_back(self):
        scripts = self.client.message(VIEW, PAGE + "?buddy=desktop", string='say "hi"')
        self.assertEqual(scripts, ['reply("https://localhost:8443/web/?buddy=desktop", "say \\"hi\\"", "say \\"hi\\"")'])
        scripts = self.client.message(VIEW, PAGE, json_text=json.dumps({"a": [1, 2]}))
        self.assertEqual(len(scripts), 1)
        self.assertTrue(scripts[0].startswith('reply("https://localhost:8443/web/", '))
        self.assertEqual(json.loads(scripts[0][len('reply("https://localhost:8443/web/", '):-len(", null)")]),
                         {"a": [1, 2]})

    def test_navigations_are_offered_to_the_host_which_may_cancel_them(self):
        cases = [(PAGE + "next", False, False), ("https://example.com/", False, True),
                 ("https://example.com/frame", True, True), (PAGE + "frame", True, False)]
        for uri, frame, cancelled in cases:
            with self.subTest(uri=uri, frame=frame):
                self.assertEqual(self.client.navigate(VIEW, uri, frame=frame), cancelled)
        # The top frame's allowed navigation became the source; nothing else did.
        self.assertEqual(self.client.view(VIEW)["source"], PAGE + "next")

    def test_new_window_requests_handled_open_nothing(self):
        answer = self.client.new_window(VIEW, "https://example.com/popup")
        self.assertEqual((answer["handled"], answer["popup"], answer["new_window_set"]), (True, False, False))

    def test_process_failure_reaches_the_host(self):
        before = self.client.view(VIEW)["reloads"]
        self.client.process_failed(VIEW, 1)  # COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
        view = self.client.wait_view(
            VIEW, lambda v: v["reloads"] == before + 1 and v["events"][-1]["event"] == "NavigationStarting", 10,
            "the driver to reload")
        self.assertTrue(view["events"][-1]["from_host"])
        self.assertEqual(view["events"][-2], {"event": "ProcessFailed", "kind": 1})

    def test_z_the_host_closes_its_controller_and_ends(self):
        # The driver closes the controller and its window at once; the channel may go with the
        # process before it answers.
        try:
            self.client.message(VIEW, PAGE, string="close", expect=0, wait_ms=0)
        except AssertionError as error:
            self.assertIn("closed its control channel", str(error))
        self.assertEqual(self.driver.wait(30), 0, self.driver.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
