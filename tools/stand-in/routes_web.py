"""The web app's pages: the main page at /web/, the buddy page at /web/?buddy=desktop, a page of
links for trying the main window's navigation rules by hand, and the script they share."""

import json
import os
import sys
import threading

from server import Response

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
ASSETS = {"zunri-page.js": "text/javascript; charset=utf-8"}

_ready_lock = threading.Lock()


def _page(service, name, page):
    with open(os.path.join(PAGES, name), encoding="utf-8") as f:
        text = f.read()
    config = {"page": page, "origin": service.origin, "testControl": bool(service.test_control)}
    # Inside a <script> element: keep "</" from closing it.
    text = text.replace("{{CONFIG}}", json.dumps(config).replace("</", "<\\/"))
    return Response(200, text, "text/html; charset=utf-8")


def register(service):
    def root(request):
        return Response(302, "", headers={"Location": "/web/"})

    def web(request):
        if request.arg("buddy") == "desktop":
            return _page(service, "buddy.html", "buddy")
        return _page(service, "main.html", "main")

    def links(request):
        return _page(service, "links.html", "links")

    def asset(request):
        name = request.path[len("/web/assets/"):]
        if name not in ASSETS:
            return Response(404, "not found\n")
        with open(os.path.join(PAGES, name), "rb") as f:
            return Response(200, f.read(), ASSETS[name])

    def ready(request):
        # Each page announces itself once loaded; tools/run.sh waits for this line.
        body = request.json() or {}
        page = str(body.get("page", "?"))
        with _ready_lock:
            service.state.setdefault("ready", []).append(body)
            sys.stdout.write(f"stand-in: page ready: {page}\n")
            sys.stdout.flush()
        return Response(204)

    service.route("GET", "/", root)
    service.route("GET", "/web", root)
    service.route("GET", "/web/", web)
    service.route("GET", "/web/links", links)
    service.route("GET", "/web/assets/", asset, prefix=True)
    service.route("POST", "/web/api/ready", ready)
