"""The update service: the manifest at /desktop/latest.json and the release files under
/desktop/releases/, from a release folder made by tools/release (its latest.json and the files
beside it); no release: the manifest answers 204.

    --update-release DIR       serve the release tools/release wrote into DIR

With --test-control a test steers it:

    POST /__test__/update   {"release_dir": "/path" | null,   the release folder to serve
                             "manifest_status": 200,          the manifest's status
                             "manifest_body": "...",          a manifest served as is instead
                             "download_status": 200}          the release files' status
                            answers the state, with "manifest" (what /desktop/latest.json serves)
    GET  /__test__/update   the state, with "downloads": how many times a release file was fetched
"""

import os
import threading

from server import Response

_DEFAULT = {
    "release_dir": None,
    "manifest_status": 200,
    "manifest_body": None,
    "download_status": 200,
}

_lock = threading.Lock()


def add_arguments(parser):
    parser.add_argument("--update-release", default="", metavar="DIR",
                        help="serve the release tools/release wrote into DIR (default: none, 204)")


def _released(folder):
    """The manifest of a release folder made by tools/release."""
    with open(os.path.join(folder, "latest.json")) as f:
        return f.read()


def _apply(service, changes):
    with _lock:
        state = dict(_DEFAULT)
        state.update({k: v for k, v in changes.items() if k in _DEFAULT})
        state["manifest"] = _released(state["release_dir"]) if state["release_dir"] else None
        state["downloads"] = 0
        with service.lock:
            service.state["update"] = state
        return state


def _state(service):
    with service.lock:
        return service.state.get("update")


def register(service):
    folder = os.path.abspath(service.args.update_release) if service.args.update_release else None
    if folder and not os.path.isfile(os.path.join(folder, "latest.json")):
        raise SystemExit(f"--update-release: {folder} holds no latest.json (tools/release --out {folder} makes one)")
    _apply(service, {"release_dir": folder})

    def manifest(request):
        state = _state(service)
        body = state["manifest_body"] if state["manifest_body"] is not None else state["manifest"]
        if body is None:
            return Response(204, "")
        return Response(state["manifest_status"], body, "application/json")

    def release(request):
        state = _state(service)
        name = request.path[len("/desktop/releases/"):]
        path = os.path.join(state["release_dir"] or "", name)
        if not state["release_dir"] or "/" in name or name.startswith(".") or not os.path.isfile(path):
            return Response(404, "no such release\n")
        with service.lock:
            state["downloads"] += 1
        if state["download_status"] != 200:
            return Response(state["download_status"], "release unavailable\n")
        with open(path, "rb") as f:
            return Response(200, f.read(), "application/octet-stream")

    service.route("GET", "/desktop/latest.json", manifest)
    service.route("GET", "/desktop/releases/", release, prefix=True)

    if service.test_control:
        def control(request):
            if request.method == "POST":
                changes = request.json()
                if not isinstance(changes, dict):
                    return Response(400, "expected a JSON object\n")
                state = _apply(service, changes)
            else:
                state = _state(service)
            return Response.json(state)

        service.route("*", "/__test__/update", control)
