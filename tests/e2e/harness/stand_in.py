"""The stand-in service on loopback, started with --test-control, and a client for its
test endpoints (actions for the pages, what the pages reported, what was requested)."""

import fcntl
import json
import os
import ssl
import tempfile
import time
import urllib.error
import urllib.request

from .common import ORIGIN, PYTHON, SOURCE_DIR, STANDIN_DIR, START_TIMEOUT, Process, origin_port, wait_until


class StandIn:
    """The stand-in service on loopback, with --test-control, and a client for its endpoints.
    While it exists it holds a lock file named after its port, so stand-ins started by other
    build folders on this machine (whose shells share the same baked-in port) wait their turn;
    the lock is kept while the server is down (start=False, stop_server()), so that no other
    folder's stand-in answers in its place."""

    def __init__(self, logdir, port=None, standin_dir=None, lock_timeout=900, start=True, args=()):
        self.dir = standin_dir or STANDIN_DIR
        self.args = list(args)  # further server options, e.g. ["--buddy-page", "reference"]
        self.logdir = logdir
        self.port = origin_port(ORIGIN) if port is None else port
        self.lock_file = None
        self.process = None
        self.starts = 0
        if self.port:
            self.lock_file = open(os.path.join(tempfile.gettempdir(), f"zunri-standin-{self.port}.lock"), "w")
            deadline = time.monotonic() + lock_timeout
            while True:
                try:
                    fcntl.flock(self.lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    if time.monotonic() > deadline:
                        raise AssertionError(f"port {self.port} stayed locked by another stand-in for {lock_timeout} s")
                    time.sleep(0.5)
        self.origin = f"https://localhost:{self.port}"
        self.context = ssl.create_default_context(cafile=os.path.join(self.dir, "ca.pem"))
        if start:
            try:
                self.start()
            except BaseException:
                self.stop()
                raise

    def start(self):
        """Starts the server (again) on the stand-in's port and waits until it listens."""
        self.starts += 1
        name = "standin" if self.starts == 1 else f"standin-{self.starts}"
        ready = os.path.join(self.logdir, f"{name}.port")
        self.process = Process(name, [PYTHON, os.path.join(SOURCE_DIR, "tools", "stand-in", "server.py"),
                                      "--dir", self.dir, "--port", str(self.port), "--test-control",
                                      "--ready-file", ready, *self.args], dict(os.environ), self.logdir)
        wait_until(lambda: os.path.exists(ready) or not self.process.running(), 20, "the stand-in to listen")
        if not self.process.running():
            raise AssertionError("the stand-in service did not start:\n" + self.process.output())
        with open(ready) as f:
            self.port = int(f.read())
        self.origin = f"https://localhost:{self.port}"

    def stop_server(self):
        """Stops the server and keeps the port's lock."""
        if self.process:
            self.process.stop()

    def stop(self):
        self.stop_server()
        if self.lock_file:
            self.lock_file.close()
            self.lock_file = None

    def request(self, method, path, body=None, timeout=20):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.origin + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"} if data else {})
        try:
            with urllib.request.urlopen(req, context=self.context, timeout=timeout) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def get_json(self, path):
        status, body = self.request("GET", path)
        if status != 200:
            raise AssertionError(f"GET {path}: status {status}")
        return json.loads(body)

    def act(self, page, *actions):
        """Queues actions for the page ("main", "buddy", "links"); returns their ids."""
        status, body = self.request("POST", "/__test__/act", {"page": page, "actions": list(actions)})
        if status != 200:
            raise AssertionError(f"act: status {status}")
        return json.loads(body)["ids"]

    def reports(self, since=0):
        return self.get_json(f"/__test__/reports?since={since}")

    def report_count(self):
        return len(self.reports())

    def wait_report(self, match, timeout, what, since=0):
        """The first report after number since for which match(report) holds."""
        def find():
            for report in self.reports(since):
                if match(report):
                    return report
            return None
        try:
            return wait_until(find, timeout, what, interval=0.2)
        except AssertionError as error:
            seen = [f"{r.get('page')}:{r.get('kind')}" for r in self.reports(since)]
            raise AssertionError(f"{error}; reports since {since}: {seen}") from None

    def wait_loaded(self, page, timeout=START_TIMEOUT, since=0):
        """The report of the page ("main", "buddy", "links") having loaded, after number since."""
        return self.wait_report(lambda r: r["page"] == page and r["kind"] == "loaded", timeout,
                                f"the {page} page to load", since=since)

    def do(self, page, action, timeout=30):
        """Runs one action on the page and returns its "done" report: report["load"] names the
        page load that ran it, report["data"] holds "ok" and "value" or "error"."""
        [action_id] = self.act(page, action)
        return self.wait_report(lambda r: r["kind"] == "done" and (r["data"] or {}).get("id") == action_id,
                                timeout, f"the {page} page to run {action.get('do')}")

    def page_errors(self):
        return [r for r in self.reports() if r["kind"] == "page-error"]

    def requests(self, since=0):
        return self.get_json(f"/__test__/requests?since={since}")

    def request_count(self):
        entries = self.requests()
        return entries[-1]["n"] if entries else 0
