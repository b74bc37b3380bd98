"""The web app's pages: the main page at /web/, the buddy page at /web/?buddy=desktop, a page of
links for trying the main window's navigation rules by hand, and the script they share.

With --buddy-page check the buddy page is the check page for a real Windows machine
(pages/buddy-check.html: a checkerboard avatar, the outlines of the rectangles it sent, a burst
of 20 lists, and the transport's road for the last calls; see the README's "Checking on
Windows"). With --buddy-page reference the buddy page is the page API's reference buddy page
(sdk/buddy.html, with sdk/zunri-desktop.js beside it at /web/zunri-desktop.js) as it stands; with
--test-control the stand-in's test script goes in before it, so tests can steer and watch it."""

import json
import os
import sys
import threading

from server import Response

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
SDK = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "sdk")
ASSETS = {"zunri-page.js": "text/javascript; charset=utf-8"}

# Goes before </head> of the reference buddy page when tests steer the pages: the shared test
# script, and a report of every press the page receives (on the avatar or beside it).
_REFERENCE_TEST_HEAD = """<script>window.ZUNRI_STANDIN = {config};</script>
<script src="/web/assets/zunri-page.js"></script>
<script>
document.addEventListener('mousedown', (event) => window.zunriPage.report('buddy-press',
  {{ x: event.clientX, y: event.clientY, target: event.target.id || event.target.tagName }}), true);
window.zunriPage.actions['element-rect'] = (a) => {{
  const r = document.querySelector(a.selector).getBoundingClientRect();
  return {{ x: r.x, y: r.y, w: r.width, h: r.height }};
}};
</script>
"""

_ready_lock = threading.Lock()


def _page(service, name, page):
    with open(os.path.join(PAGES, name), encoding="utf-8") as f:
        text = f.read()
    config = {"page": page, "origin": service.origin, "testControl": bool(service.test_control)}
    # Inside a <script> element: keep "</" from closing it.
    text = text.replace("{{CONFIG}}", json.dumps(config).replace("</", "<\\/"))
    return Response(200, text, "text/html; charset=utf-8")


def _reference_buddy(service):
    with open(os.path.join(SDK, "buddy.html"), encoding="utf-8") as f:
        text = f.read()
    if service.test_control:
        config = {"page": "buddy", "origin": service.origin, "testControl": True}
        head = _REFERENCE_TEST_HEAD.format(config=json.dumps(config).replace("</", "<\\/"))
        text = text.replace("</head>", head + "</head>", 1)
    return Response(200, text, "text/html; charset=utf-8")


def add_arguments(parser):
    parser.add_argument("--buddy-page", choices=("stand-in", "reference", "check"), default="stand-in",
                        help="the buddy page: the stand-in's own, the page API's reference page (sdk/buddy.html), "
                             "or the check page for a real Windows machine")


def register(service):
    def root(request):
        return Response(302, "", headers={"Location": "/web/"})

    def web(request):
        if request.arg("buddy") == "desktop":
            if service.args.buddy_page == "reference":
                return _reference_buddy(service)
            if service.args.buddy_page == "check":
                return _page(service, "buddy-check.html", "buddy")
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

    def sdk_module(request):
        with open(os.path.join(SDK, "zunri-desktop.js"), "rb") as f:
            return Response(200, f.read(), "text/javascript; charset=utf-8")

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
    service.route("GET", "/web/zunri-desktop.js", sdk_module)
    service.route("POST", "/web/api/ready", ready)
