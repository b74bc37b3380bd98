"""The real zunri.exe end to end under wine, with the stand-in WebView2 runtime beside it
(webview2_standin/): start-up, the bridge from a page on the service origin, click-through,
navigation and new windows, a second launch; a background start (--background). The test acts as the pages through the stand-in's
control channel and looks at the windows with win32_probe.exe. Addresses the shell opens go
to a recorder registered in the wine prefix as the handler of http and https, so nothing leaves
the machine. Run by run-engine-test.sh (private display, fresh wine server) on a prefix of its
own. Paths from the environment: ZUNRI_EXE, ZUNRI_STANDIN_DLL, ZUNRI_PROBE, ZUNRI_RECORDER."""

import json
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
from standin_client import StandinClient, invoke_key, windows_path  # noqa: E402
from wine_process import WINE_RUN, start_wine, wait_until  # noqa: E402

SERVICE = "https://localhost:8443"
MAIN, BUDDY = "Zunri", "Zunri buddy"
# The reported behaviours the stand-in runtime imitates in this run (webview2_standin/switches.h).
SWITCHES = [name for name in os.environ.get("ZUNRI_WEBVIEW2_STANDIN_SWITCHES", "").split(",") if name]
# COREWEBVIEW2_PROCESS_FAILED_KIND values.
BROWSER_EXITED, RENDER_EXITED, RENDER_UNRESPONSIVE, UTILITY_EXITED, GPU_EXITED = 0, 1, 2, 4, 6
SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE = 4, 7
PAGES = {MAIN: SERVICE + "/web/", BUDDY: SERVICE + "/web/?buddy=desktop"}
ACL = "Command {} not allowed by ACL"
# The reported behaviours the stand-in runtime imitates in this run (webview2_standin/switches.h).
SWITCHES = [name for name in os.environ.get("ZUNRI_WEBVIEW2_STANDIN_SWITCHES", "").split(",") if name]
# The road a call's answer takes: the call protocol, or, when the runtime lost its body, the
# host message channel the page's transport sends it again on.
ROAD = "channel" if "dropped_body" in SWITCHES else "protocol"


def wine(*args, timeout=60):
    done = subprocess.run([WINE_RUN, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError(f"{args}: exit {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def probe(*args):
    return json.loads(wine(os.environ["ZUNRI_PROBE"], *args).strip().splitlines()[-1])


def window(title):
    for found in probe("windows"):
        if found["title"] == title:
            return found
    return None


def shell_folder(prefix):
    """A test folder holding zunri.exe with the stand-in runtime beside it as its loader:
    (folder, path of zunri.exe)."""
    folder = tempfile.mkdtemp(prefix=prefix)
    shutil.copy(os.environ["ZUNRI_EXE"], folder)
    shutil.copy(os.environ["ZUNRI_STANDIN_DLL"], os.path.join(folder, "WebView2Loader.dll"))
    return folder, os.path.join(folder, "zunri.exe")


def start_shell(name, exe, port_file, env, logdir, args=()):
    """zunri.exe under wine beside the stand-in runtime, once both pages have loaded: the process
    and the runtime's control client. On failure the process is stopped and its output shown."""
    shell = start_wine(name, exe, args=args, env=env, logdir=logdir)
    try:
        client = StandinClient.connect(port_file, alive=shell.running)
        for title, page in PAGES.items():
            client.wait_view(title, lambda v, page=page: v["source"] == page, 60, f"the {title} page")
    except BaseException:
        shell.stop()
        print(shell.output(), file=sys.stderr)
        raise
    return shell, client


class ShellUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir, cls.exe = shell_folder("zunri-win-e2e-")
        cls.record = os.path.join(cls.dir, "opened.txt")
        recorder = windows_path(os.environ["ZUNRI_RECORDER"])
        for scheme in ("http", "https", "mailto"):
            wine("reg", "add", f"HKLM\\Software\\Classes\\{scheme}\\shell\\open\\command", "/ve", "/d",
                 f'"{recorder}" "%1"', "/f")
        cls.port_file = os.path.join(cls.dir, "control-port")
        cls.env = {"ZUNRI_WEBVIEW2_STANDIN_PORT_FILE": windows_path(cls.port_file),
                   "ZUNRI_RECORD_FILE": windows_path(cls.record)}
        cls.shell, cls.client = start_shell("zunri", cls.exe, cls.port_file, cls.env, cls.dir)

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()

    # ---- helpers ----

    def call_request(self, view, command, args, origin, key, sequence=None):
        """A call's request as the page's transport makes it: a POST to the call protocol, with
        the body's length announced (and its place among the document's calls)."""
        body = json.dumps(args)
        headers = {"Origin": origin, "Content-Type": "application/json", "Zunri-Callback": "11",
                   "Zunri-Error": "22", "Zunri-Invoke-Key": key, "Zunri-Body-Length": str(len(body.encode()))}
        if sequence:
            headers["Zunri-Sequence"] = sequence
        return dict(view=view, method="POST", url="zunri-ipc://localhost/" + command, headers=headers, body=body)

    def settle(self, request, answer):
        """What the page's transport makes of the protocol's answer: 409 (the body did not
        arrive) sends the same call again over the host message channel, whose answer comes
        back as a script: callback 11 reads as 200, error 22 as 400, no answer as 403 (dropped)."""
        if answer.get("status") != 409:
            return dict(answer, road="protocol")
        headers = request["headers"]
        envelope = {"cmd": request["url"].rsplit("/", 1)[1], "callback": 11, "error": 22, "binary": False,
                    "headers": {}, "key": headers["Zunri-Invoke-Key"], "payload": json.loads(request["body"])}
        if "Zunri-Sequence" in headers:
            envelope["sequence"] = headers["Zunri-Sequence"]
        view = request["view"]
        scripts = self.client.message(view, PAGES[view], json_text=json.dumps(envelope))
        if not scripts:
            return {"raised": True, "status": 403, "body": "", "road": "channel"}
        self.assertEqual(len(scripts), 1, scripts)
        prefix = "window.__ZUNRI_INTERNALS__.runCallback("
        self.assertTrue(scripts[0].startswith(prefix) and scripts[0].endswith(");"), scripts[0])
        callback, value = scripts[0][len(prefix):-2].split(", ", 1)
        return {"raised": True, "status": 200 if callback == "11" else 400, "body": value, "road": "channel"}

    def invoke(self, view, command, args, origin=SERVICE, key=None):
        """A bridge call as the page's transport makes it: a POST to the call protocol, sent
        again by channel when its body did not arrive."""
        request = self.call_request(view, command, args, origin, key or invoke_key(self.client.view(view)))
        answer = self.client.request(view, request["method"], request["url"], request["headers"], request["body"])
        return self.settle(request, answer)

    def burst(self, view, command, arguments):
        """Calls the page makes at once, without waiting for their answers (numbered as the
        page's transport numbers a document's calls), each settled as the transport does."""
        key = invoke_key(self.client.view(view))
        document = str(time.time_ns() // 1000)
        requests = [self.call_request(view, command, args, SERVICE, key, f"{document}-{number}")
                    for number, args in enumerate(arguments, 1)]
        answers = self.client.requests(requests)
        return [self.settle(request, answer) for request, answer in zip(requests, answers)]

    def assert_x_click(self, x, y, reaches, rects):
        """An X click (routed by the X server through the shape wine makes from the buddy's
        surface) at a screen point: whether it reaches the buddy's page. `rects` (the list in
        force, sent again) is a call answered after the click, so a click that reached the page
        has been counted by then."""
        before = self.client.view(BUDDY)["clicks"]
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, timeout=30)
        self.invoke(BUDDY, "buddy_hitbox", rects)
        if reaches:
            wait_until(lambda: self.client.view(BUDDY)["clicks"] == before + 1, 10, "the click in the page")
        else:
            time.sleep(0.5)
            self.assertEqual(self.client.view(BUDDY)["clicks"], before, "the click outside fell through")

    def opened(self):
        """What the shell last handed to the system's default handler ("" when nothing)."""
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def forget_opened(self):
        if os.path.exists(self.record):
            os.remove(self.record)

    def wait_visible(self, title, visible):
        return wait_until(lambda: (w := window(title)) and w["visible"] == visible and w, 20,
                          f"{title} to be {'shown' if visible else 'hidden'}")

    # ---- start-up ----

    def test_a_start_up_makes_both_windows_the_tray_and_both_views(self):
        self.assertTrue(self.wait_visible(MAIN, True))
        buddy = window(BUDDY)
        self.assertIsNotNone(buddy, "the buddy window exists")
        self.assertFalse(buddy["visible"], "the buddy window starts hidden")
        wait_until(lambda: probe("tray")["icon"], 20, "the tray icon")

        state = self.client.state()
        asked = os.environ.get("ZUNRI_WEBVIEW2_STANDIN_SWITCHES", "")
        self.assertEqual(state["switches"], [name for name in asked.split(",") if name],
                         "the stand-in runs with the reported behaviours asked of it")
        environment = state["environment"]
        self.assertEqual(environment["environments"], 1, "one environment for both windows")
        self.assertTrue(environment["user_data_folder"].endswith("\\AppData\\Local\\app.zunri.desktop"))
        schemes = {s["name"]: s for s in environment["schemes"]}
        self.assertTrue(schemes["zunri-ipc"]["treat_as_secure"] and schemes["zunri-ipc"]["has_authority"])
        self.assertIn(SERVICE, schemes["zunri-ipc"]["allowed_origins"])
        for title, page in PAGES.items():
            with self.subTest(view=title):
                view = self.client.view(title)
                self.assertEqual(view["navigations"], [page])
                self.assertEqual(view["navigations_before_scripts_ready"], 0,
                                 "scripts and handlers are in place before the first navigation")
                self.assertEqual(len(view["scripts"]), 1)
                self.assertTrue(view["scripts"][0]["text"].startswith("if (window === window.top)"))
                self.assertIn("zunri-ipc://*", [f["uri"] for f in view["filters"]])
                for setting in ("AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled",
                                "IsZoomControlEnabled", "AreBrowserAcceleratorKeysEnabled"):
                    self.assertFalse(view["settings"][setting], setting)
        self.assertEqual(self.client.view(BUDDY)["background"], [0, 0, 0, 0], "the buddy's view is transparent")
        self.assertEqual(state["not_implemented"], [])
        self.assertEqual(state["thread_violations"], [])

    # ---- the bridge ----

    def test_b_bridge_commands_answers_refusals_and_argument_errors(self):
        cases = [
            (BUDDY, "buddy_show", {"visible": False}, 200, None),
            (BUDDY, "buddy_hitbox", {"rects": [{"x": 10, "y": 20, "w": 100, "h": 50}, [0, 0, 5.5, 5]]}, 200, None),
            (MAIN, "buddy_drag", {}, 200, None),
            (BUDDY, "plugin:opener|open_url", {"url": "https://example.com/"}, 400, ACL.format("plugin:opener|open_url")),
            (MAIN, "plugin:window-state|restore_state", {"label": "main", "flags": 1}, 400,
             ACL.format("plugin:window-state|restore_state")),
            (BUDDY, "buddy_show", {}, 400, "command buddy_show missing required key visible"),
            (BUDDY, "buddy_hitbox", {}, 400, "command buddy_hitbox missing required key rects"),
        ]
        for view, command, args, status, error in cases:
            with self.subTest(view=view, command=command, args=args):
                answer = self.invoke(view, command, args)
                self.assertEqual(answer.get("failed"), None)
                self.assertEqual(answer["status"], status, answer)
                self.assertEqual(json.loads(answer["body"]), error)
                self.assertEqual(answer["road"], ROAD)
                if ROAD == "protocol":
                    self.assertEqual(answer["headers"].get("Access-Control-Allow-Origin"), SERVICE,
                                     "the page may read the answer")
        if "preflight" in SWITCHES or "dropped_body" in SWITCHES:
            # Each call went after a preflight the shell allowed.
            events = [e for e in self.client.view(BUDDY)["events"] if e.get("event") == "WebResourceRequested"]
            self.assertIn({"event": "WebResourceRequested", "uri": "zunri-ipc://localhost/buddy_show",
                           "method": "OPTIONS", "status": 204}, events)
        for args, key in (({"visible": "yes"}, "visible"), ({"visible": None}, "visible")):
            with self.subTest(args=args):
                answer = self.invoke(BUDDY, "buddy_show", args)
                self.assertEqual(answer["status"], 400)
                self.assertTrue(json.loads(answer["body"]).startswith(
                    f"invalid args `{key}` for command `buddy_show`: "), answer["body"])
        answer = self.invoke(BUDDY, "buddy_hitbox", {"rects": [[1, 2, 3]]})
        self.assertTrue(json.loads(answer["body"]).startswith("invalid args `rects` for command `buddy_hitbox`: "))

    def test_b_calls_from_other_origins_are_refused(self):
        # On the call protocol the runtime itself refuses an origin the scheme does not allow:
        # the shell never sees the request.
        answer = self.invoke(BUDDY, "buddy_show", {"visible": True}, origin="https://evil.example")
        self.assertFalse(answer["raised"])
        self.assertEqual(answer["failed"], "the origin is not allowed for the scheme")
        # On the host message channel the shell checks the sender's address itself.
        view = self.client.view(BUDDY)
        envelope = {"cmd": "buddy_show", "callback": 11, "error": 22, "binary": False, "headers": {},
                    "key": invoke_key(view), "payload": {"visible": True}}
        scripts = self.client.message(BUDDY, "https://evil.example/web/", json_text=json.dumps(envelope))
        self.assertEqual(scripts, ['window.__ZUNRI_INTERNALS__.runCallback(22, "Command buddy_show not allowed by ACL");'])
        self.assertFalse(window(BUDDY)["visible"])
        envelope["payload"] = {"visible": False}
        scripts = self.client.message(BUDDY, PAGES[BUDDY], json_text=json.dumps(envelope))
        self.assertEqual(scripts, ["window.__ZUNRI_INTERNALS__.runCallback(11, null);"])

    def test_b_a_call_with_another_key_is_dropped(self):
        answer = self.invoke(BUDDY, "buddy_show", {"visible": True}, key="0" * 20)
        self.assertEqual(answer["status"], 403)
        self.assertFalse(window(BUDDY)["visible"])

    def test_c_buddy_show_and_open_main_bring_windows_back(self):
        self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": True})["status"], 200)
        self.wait_visible(BUDDY, True)
        self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": False})["status"], 200)
        self.wait_visible(BUDDY, False)
        self.assertTrue(probe("close", MAIN)["sent"])
        self.wait_visible(MAIN, False)
        self.assertEqual(self.invoke(BUDDY, "open_main", {})["status"], 200)
        self.wait_visible(MAIN, True)

    def test_c_bursts_of_unawaited_calls_leave_the_last_state_in_force(self):
        # Twenty calls each, made at once: whatever order the runtime delivers them in and
        # whichever road each takes, the last one the page made is in force.
        shows = self.burst(BUDDY, "buddy_show", [{"visible": number % 2 == 1} for number in range(20)])
        self.assertEqual([(a["status"], a["body"]) for a in shows], [(200, "null")] * 20, shows)
        buddy = self.wait_visible(BUDDY, True)
        cells = [(number % 5 * 100 + 10, number // 5 * 100 + 10) for number in range(20)]
        lists = [{"rects": [{"x": x, "y": y, "w": 80, "h": 80}]} for x, y in cells]
        hitboxes = self.burst(BUDDY, "buddy_hitbox", lists)
        self.assertEqual([(a["status"], a["body"]) for a in hitboxes], [(200, "null")] * 20, hitboxes)
        x, y = buddy["client"]
        for earlier, reaches in ((19, True), (0, False), (18, False)):
            cell_x, cell_y = cells[earlier]
            with self.subTest(list=earlier):
                self.assert_x_click(x + cell_x + 40, y + cell_y + 40, reaches, lists[-1])
        self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": False})["status"], 200)
        self.wait_visible(BUDDY, False)

    def test_c_showing_the_buddy_leaves_the_foreground_where_it_is(self):
        self.assertEqual(self.invoke(BUDDY, "open_main", {})["status"], 200)
        wait_until(lambda: probe("foreground")["title"] == MAIN, 20, "the main window in front")
        steps = [("shown", lambda: self.invoke(BUDDY, "buddy_show", {"visible": True})),
                 ("hidden", lambda: self.invoke(BUDDY, "buddy_show", {"visible": False})),
                 ("shown again", lambda: self.invoke(BUDDY, "buddy_show", {"visible": True}))]
        for name, act in steps:
            with self.subTest(step=name):
                act()
                # A call answered afterwards: whatever the step made the engine do has happened.
                self.invoke(BUDDY, "buddy_hitbox", {"rects": []})
                self.assertEqual(probe("foreground")["title"], MAIN)
        self.assertTrue(self.client.view(BUDDY)["visible"], "the shown buddy's page is visible")
        self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": False})["status"], 200)
        self.wait_visible(BUDDY, False)

    # ---- click-through ----

    def test_d_clicks_reach_the_buddy_inside_its_rectangles_and_fall_through_outside(self):
        """SendInput and WindowFromPoint are routed by wine's server, which knows window rectangles
        but not a layered surface's alpha: they show the inside. X clicks (xdotool) are routed by
        the X server through the shape wine makes from the surface's alpha: they show both sides."""
        self.assertEqual(self.invoke(BUDDY, "buddy_hitbox", {"rects": [{"x": 0, "y": 0, "w": 100, "h": 100}]})["status"], 200)
        self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": True})["status"], 200)
        buddy = self.wait_visible(BUDDY, True)
        x, y = buddy["client"]
        before = self.client.view(BUDDY)["clicks"]
        self.assertEqual(probe("click", str(x + 50), str(y + 50))["title"], BUDDY)
        wait_until(lambda: self.client.view(BUDDY)["clicks"] == before + 1, 10, "the click to reach the buddy's view")
        for point, reaches in (((x + 50, y + 50), True), ((x + 300, y + 300), False), ((x + 101, y + 50), False),
                               ((x + 99, y + 99), True)):
            with self.subTest(point=point):
                self.assert_x_click(*point, reaches, {"rects": [{"x": 0, "y": 0, "w": 100, "h": 100}]})
        self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": False})["status"], 200)

    # ---- navigation and new windows ----

    def test_e_main_navigation_leaving_the_service_goes_to_the_default_browser(self):
        cases = [(MAIN, "https://example.com/away", True, "https://example.com/away"),
                 (MAIN, "https://www.localhost:8443/web/x", False, ""),
                 (MAIN, SERVICE + "/web/inside", False, ""),
                 (BUDDY, SERVICE + "/web/", True, ""),
                 (BUDDY, PAGES[BUDDY] + "&x=1", False, "")]
        for view, uri, cancelled, opened in cases:
            with self.subTest(view=view, uri=uri):
                self.forget_opened()
                self.assertEqual(self.client.navigate(view, uri), cancelled)
                if opened:
                    wait_until(lambda: opened in self.opened(), 20, f"{opened} to be opened")
                else:
                    time.sleep(0.5)
                    self.assertEqual(self.opened(), "")

    def test_e_new_window_requests_open_no_window(self):
        self.forget_opened()
        answer = self.client.new_window(MAIN, "https://example.org/new")
        self.assertEqual((answer["handled"], answer["popup"]), (True, False))
        wait_until(lambda: "https://example.org/new" in self.opened(), 20, "the address to be opened")
        self.assertEqual(sorted(w["title"] for w in probe("windows")), [MAIN, BUDDY])

    # ---- recovery ----

    def loads(self, view):
        found = self.client.view(view)
        return len(found["navigations"]) + found["reloads"]

    def test_e_a_crashed_page_is_loaded_again(self):
        loads = self.loads(MAIN)
        self.client.process_failed(MAIN, RENDER_EXITED)
        view = self.client.wait_view(MAIN, lambda v: len(v["navigations"]) + v["reloads"] > loads, 20,
                                     "the main page to be loaded again")
        self.assertEqual(view["source"], PAGES[MAIN])
        self.assertEqual(self.client.view(BUDDY)["reloads"], 0, "only the failed view is loaded again")

    def test_e_a_hung_page_is_loaded_again_once_per_hang(self):
        for hang in range(2):
            with self.subTest(hang=hang):
                loads, reports = self.loads(MAIN), self.client.view(MAIN)["unresponsive_reports"]
                self.client.process_failed(MAIN, RENDER_UNRESPONSIVE, repeat_ms=50)
                view = self.client.wait_view(MAIN, lambda v: not v["hung"], 20, "the hung page to be loaded again")
                # Reports still on their way when the page was loaded again have had their turn.
                time.sleep(1)
                view = self.client.view(MAIN)
                self.assertEqual(self.loads(MAIN), loads + 1, view)
                if "unresponsive" not in SWITCHES:
                    self.assertEqual(view["unresponsive_reports"], reports + 1)
                print(f"hang {hang}: {view['unresponsive_reports'] - reports} reports, one load", file=sys.stderr)

    def test_e_gpu_and_utility_process_exits_change_nothing(self):
        loads = {name: self.loads(name) for name in (MAIN, BUDDY)}
        environments = self.client.state()["environment"]["environments"]
        for kind in (GPU_EXITED, UTILITY_EXITED):
            self.client.process_failed(MAIN, kind)
        self.invoke(BUDDY, "buddy_hitbox", {"rects": []})  # the loop has moved past the events
        time.sleep(1)
        self.assertEqual({name: self.loads(name) for name in (MAIN, BUDDY)}, loads)
        self.assertEqual(self.client.state()["environment"]["environments"], environments)

    # ---- certificate errors ----

    def test_e_certificate_errors_are_allowed_for_the_pinned_ca_on_the_service_host_only(self):
        service_dir = os.environ.get("ZUNRI_E2E_STANDIN_DIR", "")
        if not service_dir:
            # A build without a test CA lets the engine's refusals stand: no handler at all.
            self.assertEqual(self.client.certificate_error(MAIN, SERVICE + "/web/", [])["handlers"], 0)
            return

        def pem(path):
            with open(path) as f:
                return f.read()

        chain = [pem(os.path.join(service_dir, "server.pem")), pem(os.path.join(service_dir, "ca.pem"))]
        other = [pem(os.path.join(HERE, "certs", "other.pem"))]
        invalid, expired = 5, 2  # COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, _EXPIRED
        always_allow, default = 0, 2  # COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW, _DEFAULT
        cases = [(MAIN, SERVICE + "/web/", chain, invalid, always_allow),
                 (BUDDY, SERVICE + "/web/?buddy=desktop", chain, invalid, always_allow),
                 (MAIN, "https://other.localhost:8443/", chain, invalid, default),
                 (MAIN, SERVICE + "/web/", chain, expired, default),
                 (MAIN, SERVICE + "/web/", other, invalid, default)]
        for view, uri, certificates, status, action in cases:
            with self.subTest(view=view, uri=uri, status=status, chain=len(certificates)):
                answer = self.client.certificate_error(view, uri, certificates, status)
                self.assertEqual(answer["handlers"], 1)
                self.assertEqual(answer["action"], action)

    # ---- single instance ----

    def test_f_a_second_launch_hands_over_and_ends(self):
        self.assertTrue(probe("close", MAIN)["sent"])
        self.wait_visible(MAIN, False)
        second = start_wine("zunri-second", self.exe, args=("--from", "second"), env=self.env, logdir=self.dir)
        self.assertEqual(second.wait(60), 0, second.output())
        self.wait_visible(MAIN, True)
        self.assertEqual(self.client.state()["environment"]["environments"], 1)
        self.assertTrue(self.shell.running())


    # ---- the browser process (last: it makes every web view again) ----

    def test_g_a_browser_process_exit_makes_the_web_views_again_once(self):
        # Under the browser_exit switch the runtime's two reports come apart, in both orders.
        orders = ("exited_first", "failed_first") if "browser_exit" in SWITCHES else ("documented",)
        for order in orders:
            with self.subTest(order=order):
                environments = self.client.state()["environment"]["environments"]
                self.client.process_failed(MAIN, BROWSER_EXITED, order=order, gap_ms=300)
                wait_until(lambda: self.client.state()["environment"]["environments"] == environments + 1, 30,
                           "a new environment")
                for title, page in PAGES.items():
                    self.client.wait_view(title, lambda v, page=page: v["source"] == page, 60, f"the {title} page")
                time.sleep(1)  # the second report, 300 ms later, has arrived
                self.invoke(BUDDY, "buddy_hitbox", {"rects": []})
                state = self.client.state()
                self.assertEqual(state["environment"]["environments"], environments + 1, "recovered once")
                self.assertEqual(len([v for v in state["views"] if not v["closed"]]), 2, state["views"])
                self.assertEqual(self.invoke(BUDDY, "buddy_show", {"visible": False})["status"], 200)


class BackgroundStartUnderWine(unittest.TestCase):
    """zunri.exe --background with a saved maximized main window: both pages load, the main window
    stays hidden (also through a later --background launch) and comes up maximized when opened."""

    @classmethod
    def setUpClass(cls):
        cls.dir, cls.exe = shell_folder("zunri-win-e2e-background-")
        roaming = wine("cmd", "/c", "echo", "%APPDATA%").strip().splitlines()[-1].strip()
        folder = wine("winepath", "-u", roaming).strip().splitlines()[-1] + "/app.zunri.desktop"
        os.makedirs(folder, exist_ok=True)
        cls.state_file = os.path.join(folder, ".window-state.json")
        with open(cls.state_file, "w") as f:
            json.dump({"main": {"width": 1000, "height": 700, "x": 120, "y": 90, "prev_x": 110, "prev_y": 80,
                                "maximized": True, "visible": True, "decorated": True, "fullscreen": False}}, f)
        cls.port_file = os.path.join(cls.dir, "control-port")
        cls.env = {"ZUNRI_WEBVIEW2_STANDIN_PORT_FILE": windows_path(cls.port_file)}
        cls.shell, cls.client = start_shell("zunri-background", cls.exe, cls.port_file, cls.env, cls.dir,
                                            args=("--background",))

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        # The program under wine outlives its starter: it ends here, so that the other tests' shell
        # is a first instance again, and they start from no saved state.
        subprocess.run([WINE_RUN, "taskkill", "/F", "/IM", "zunri.exe"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        wait_until(lambda: window(MAIN) is None and window(BUDDY) is None, 30, "the background shell to end")
        if os.path.exists(cls.state_file):
            os.remove(cls.state_file)

    def test_a_both_pages_load_and_the_main_window_stays_hidden(self):
        main = window(MAIN)
        self.assertIsNotNone(main, "the main window exists")
        self.assertFalse(main["visible"], "a saved maximized state does not show it")
        wait_until(lambda: probe("tray")["icon"], 20, "the tray icon")
        self.assertEqual(self.client.view(MAIN)["navigations"], [PAGES[MAIN]])

    def test_b_a_later_background_launch_leaves_it_hidden(self):
        # The later launch ends once the running instance has handled its message (a sent message:
        # the callback has run by then); a launch that found no running instance would not end.
        later = start_wine("zunri-later", self.exe, args=("--background",), env=self.env, logdir=self.dir)
        self.assertEqual(later.wait(60), 0, later.output())
        # A bridge call answered afterwards: the loop has moved past whatever the callback posted.
        headers = {"Origin": SERVICE, "Content-Type": "application/json", "Zunri-Callback": "1", "Zunri-Error": "2",
                   "Zunri-Invoke-Key": invoke_key(self.client.view(BUDDY))}
        self.client.request(BUDDY, "POST", "zunri-ipc://localhost/buddy_hitbox", headers, json.dumps({"rects": []}))
        self.assertFalse(window(MAIN)["visible"])

    def test_c_opening_it_shows_it_maximized(self):
        headers = {"Origin": SERVICE, "Content-Type": "application/json", "Zunri-Callback": "1", "Zunri-Error": "2",
                   "Zunri-Invoke-Key": invoke_key(self.client.view(BUDDY))}
        answer = self.client.request(BUDDY, "POST", "zunri-ipc://localhost/open_main", headers, "{}")
        self.assertEqual(answer["status"], 200)
        main = wait_until(lambda: (w := window(MAIN)) and w["visible"] and w, 20, "the main window to be shown")
        self.assertTrue(main["zoomed"], main)
        self.assertFalse(main["exstyle"] & 0x08000000, "WS_EX_NOACTIVATE: the window could never take focus")


if __name__ == "__main__":
    unittest.main(verbosity=2)
