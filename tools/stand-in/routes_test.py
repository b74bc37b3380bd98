"""Endpoints through which end-to-end tests steer the pages and read what happened; only with
--test-control.

    POST /__test__/act      {"page": "main"|"buddy"|"links", "actions": [{"do": ..., ...}]}
                            queues actions for the next page of that kind that polls; answers
                            {"ids": [...]}; each action's outcome comes back as a "done" report.
    GET  /__test__/poll     ?page=&load=  (pages call this) waits up to 10 s for queued actions.
    POST /__test__/report   (pages call this) {"page", "load", "kind", "data"}.
    GET  /__test__/reports  ?since=N  every report after number N.
    GET  /__test__/requests ?since=N  every request the service saw after number N.
    GET  /__test__/ping     "ok".
Actions are named (see pages/zunri-page.js): state, navigate, arm-link, arm-open, disarm,
event, invoke, reload, plus page-specific ones.
"""

import threading
import time

from server import Response

_POLL_SECONDS = 10.0


class Control:
    def __init__(self):
        self.cond = threading.Condition()
        self.queues = {}
        self.current_load = {}  # page -> the load id of its newest poll
        self.reports = []
        self.next_id = 0

    def act(self, page, actions):
        ids = []
        with self.cond:
            queue = self.queues.setdefault(page, [])
            for action in actions:
                self.next_id += 1
                action = dict(action)
                action["id"] = self.next_id
                ids.append(self.next_id)
                queue.append(action)
            self.cond.notify_all()
        return ids

    def poll(self, page, load=None):
        # A page that navigated or reloaded leaves its last poll waiting here with nobody to
        # read the answer: once a newer load of the page polls, the older poll ends empty, so
        # it cannot take (and lose) the actions meant for the new load.
        deadline = time.monotonic() + _POLL_SECONDS
        with self.cond:
            if load is not None:
                self.current_load[page] = load
                self.cond.notify_all()
            while not self.queues.get(page):
                left = deadline - time.monotonic()
                if left <= 0 or (load is not None and self.current_load.get(page) != load):
                    return []
                self.cond.wait(left)
            if load is not None and self.current_load.get(page) != load:
                return []
            taken, self.queues[page] = self.queues[page], []
            return taken

    def report(self, entry):
        with self.cond:
            if entry.get("kind") == "loaded" and entry.get("load") is not None:
                # A new load announces itself before its first poll: older polls end now.
                self.current_load[entry.get("page")] = entry["load"]
            entry["n"] = len(self.reports) + 1
            entry["time"] = time.time()
            self.reports.append(entry)
            self.cond.notify_all()

    def reports_since(self, n):
        with self.cond:
            return [dict(r) for r in self.reports[n:]]


def register(service):
    if not service.test_control:
        return
    control = Control()
    service.state["control"] = control

    def act(request):
        body = request.json()
        if not isinstance(body, dict) or not isinstance(body.get("actions"), list):
            return Response(400, "expected {\"page\": ..., \"actions\": [...]}\n")
        return Response.json({"ids": control.act(str(body.get("page", "main")), body["actions"])})

    def poll(request):
        return Response.json(control.poll(request.arg("page", "main"), request.arg("load", None)))

    def report(request):
        body = request.json()
        if not isinstance(body, dict):
            return Response(400, "expected a JSON object\n")
        control.report({"page": body.get("page"), "load": body.get("load"), "kind": body.get("kind"),
                        "data": body.get("data")})
        return Response(204)

    def reports(request):
        return Response.json(control.reports_since(int(request.arg("since", "0") or 0)))

    def requests(request):
        return Response.json(service.requests_since(int(request.arg("since", "0") or 0)))

    service.route("POST", "/__test__/act", act)
    service.route("GET", "/__test__/poll", poll)
    service.route("POST", "/__test__/report", report)
    service.route("GET", "/__test__/reports", reports)
    service.route("GET", "/__test__/requests", requests)
    service.route("GET", "/__test__/ping", lambda request: Response(200, "ok\n"))
