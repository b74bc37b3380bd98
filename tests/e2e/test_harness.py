"""The harness and the stand-in service on their own, without the shell: if these fail, the
end-to-end tests of the shell cannot be trusted either."""

import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def standin_ready():
    return harness.STANDIN_DIR and os.path.exists(os.path.join(harness.STANDIN_DIR, "server.pem"))


@unittest.skipUnless(standin_ready(), "the stand-in service is not set up")
class StandInService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zunri-e2e-standin-")
        cls.standin = harness.StandIn(cls.dir, port=0)  # any free port: no shell involved

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def get(self, path):
        status, body = self.standin.request("GET", path)
        return status, body.decode()

    def test_main_page_paints_a_block_and_answers_toggle_buddy_with_buddy_show(self):
        status, page = self.get("/web/")
        self.assertEqual(status, 200)
        self.assertIn("#20a060", page)
        self.assertIn("'zunri-desktop'", page)
        self.assertIn("'toggle-buddy'", page)
        self.assertIn("invoke('buddy_show', { visible: wanted })", page)
        self.assertIn("invoke('open_main')", page)
        self.assertIn('"page": "main"', page)

    def test_buddy_page_is_transparent_and_reports_its_rectangles(self):
        status, page = self.get("/web/?buddy=desktop")
        self.assertEqual(status, 200)
        self.assertIn("html, body { background: transparent;", page)
        self.assertIn("invoke('buddy_hitbox', { rects: list })", page)
        self.assertIn("invoke('buddy_drag')", page)
        self.assertIn('"page": "buddy"', page)

    def test_buddy_page_is_chosen_by_the_query_whatever_follows(self):
        status, page = self.get("/web/?buddy=desktop&after=1#x")
        self.assertEqual((status, '"page": "buddy"' in page), (200, True))
        status, page = self.get("/web/?buddy=other")
        self.assertEqual((status, '"page": "main"' in page), (200, True))

    def test_link_page_and_shared_script_are_served(self):
        status, page = self.get("/web/links")
        self.assertEqual(status, 200)
        for text in ("mailto:", "'_blank'", "window.open", "'https://www.' + host", "127.0.0.1"):
            self.assertIn(text, page)
        self.assertEqual(self.get("/web/assets/zunri-page.js")[0], 200)
        self.assertEqual(self.get("/web/assets/../server.py")[0], 404)
        self.assertEqual(self.get("/nothing-here")[0], 404)

    def test_certificate_is_trusted_through_the_ca_only_and_names_both_hosts(self):
        for host in ("localhost", "www.localhost"):
            with socket.create_connection(("127.0.0.1", self.standin.port), timeout=10) as raw:
                with self.standin.context.wrap_socket(raw, server_hostname=host) as tls:
                    self.assertTrue(tls.getpeercert())
        untrusting = ssl.create_default_context()
        with socket.create_connection(("127.0.0.1", self.standin.port), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                untrusting.wrap_socket(raw, server_hostname="localhost")
        with socket.create_connection(("127.0.0.1", self.standin.port), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                self.standin.context.wrap_socket(raw, server_hostname="example.org")

    def test_actions_reach_a_polling_page_and_reports_come_back(self):
        got = {}

        def page():
            got["actions"] = self.standin.get_json("/__test__/poll?page=links&load=x")

        poller = threading.Thread(target=page)
        poller.start()
        ids = self.standin.act("links", {"do": "state"}, {"do": "navigate", "url": "/web/"})
        poller.join(15)
        self.assertEqual([a["id"] for a in got["actions"]], ids)
        self.assertEqual([a["do"] for a in got["actions"]], ["state", "navigate"])
        status, _ = self.standin.request("POST", "/__test__/report",
                                         {"page": "links", "load": "x", "kind": "done", "data": {"id": ids[0], "ok": True}})
        self.assertEqual(status, 204)
        report = self.standin.wait_report(lambda r: r["kind"] == "done", 5, "the report")
        self.assertEqual((report["page"], report["data"]["id"]), ("links", ids[0]))

    def test_request_log_names_what_reached_the_service(self):
        before = self.standin.request_count()
        self.get("/web/?buddy=desktop")
        entries = self.standin.requests(before)
        self.assertEqual([(e["method"], e["path"], e["query"]) for e in entries][:1],
                         [("GET", "/web/", "buddy=desktop")])

    def test_ready_beacon_is_printed_for_the_run_script(self):
        status, _ = self.standin.request("POST", "/web/api/ready", {"page": "main", "load": "y"})
        self.assertEqual(status, 204)
        harness.wait_until(lambda: "stand-in: page ready: main" in self.standin.process.output(), 5,
                           "the ready line")


class DisplayHelpers(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session()
        self.addCleanup(self.session.close)
        self.display = self.session.display

    def test_screenshot_reads_the_colours_on_screen(self):
        self.display.run(["xsetroot", "-solid", "#3c78b4"])
        shot = self.display.screenshot(os.path.join(self.session.dir, "root.ppm"))
        self.assertEqual((shot.width, shot.height), (1920, 1080))
        self.assertEqual(shot.pixel(10, 10), (0x3c, 0x78, 0xb4))
        self.assertEqual(shot.count((0x3c, 0x78, 0xb4), box=(0, 0, 100, 50), tolerance=0), 5000)

    def test_close_request_reaches_a_window_that_honours_it(self):
        image = os.path.join(self.session.dir, "red.png")
        subprocess.run(["convert", "-size", "200x120", "xc:#c03020", image], check=True)
        viewer = self.display.start("display", ["display", "-title", "close-me", "-geometry", "+50+60", image])
        window = harness.wait_until(lambda: self.display.windows(name="^close-me$", visible_only=True), 20,
                                    "the viewer's window")[0]
        info = self.display.info(window)
        self.assertEqual((info["width"], info["height"], info["map_state"]), (200, 120, "IsViewable"))
        shot = self.display.screenshot(os.path.join(self.session.dir, "viewer.ppm"))
        self.assertTrue(harness.near(shot.pixel(info["x"] + 100, info["y"] + 60), (0xc0, 0x30, 0x20)))
        self.display.close_request(window)
        self.assertEqual(viewer.wait(20), 0)

    def test_url_recorder_is_the_default_handler_in_a_test_home(self):
        shell = self.session.shell()
        shell.install_url_recorder()
        for url in ("https://example.org/a?b=1", "mailto:someone@example.org"):
            subprocess.run(["gio", "open", url], env=shell.env, check=True, timeout=20, capture_output=True)
        harness.wait_until(lambda: len(shell.recorded_urls()) == 2, 10, "both addresses to be recorded")
        self.assertEqual(sorted(shell.recorded_urls()), ["https://example.org/a?b=1", "mailto:someone@example.org"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
