"""The update service: the manifest at /desktop/latest.json and signed release files under
/desktop/releases/, signed at start (or when a test asks) with the stand-in's Minisign key
(minisign.key from setup.sh).

    --update-version 0.2.0     offer this release (default: no release; the manifest answers 204)
    --update-package KIND      what the release file is: "zip-script" (a ZIP holding
                               zunri-setup.exe, a shell script that records its arguments),
                               "exe" (a file beginning with "MZ") or "html" (an error page);
                               through /__test__/update also "program": the bytes of the file
                               named by "program" (a real Windows program, for the Windows tests)

With --test-control a test steers it:

    POST /__test__/update   {"version": "0.2.0" | null, "package": "zip-script", "program": "/path/x.exe",
                             "record": "/path/args.txt",   where the script writes its arguments
                             "manifest_status": 200, "manifest_body": "...",   (raw, overrides)
                             "download_status": 200,
                             "signature": "good" | "other-file" | "<base64 text to serve as is>",
                             "trusted_comment": "version:0.2.0", "legacy": false,
                             "release_dir": "/path"}   serve a release made by tools/release:
                                                       its latest.json and the files beside it
                            answers the state, with "manifest" (what /desktop/latest.json serves)
    GET  /__test__/update   the state, with "downloads": how many times the file was fetched
"""

import base64
import io
import json
import os
import stat
import subprocess
import threading
import zipfile

from server import Response

_DEFAULT = {
    "version": None,
    "package": "zip-script",
    "program": "",
    "record": "",
    "manifest_status": 200,
    "manifest_body": None,
    "download_status": 200,
    "signature": "good",
    "trusted_comment": None,
    "legacy": False,
    "release_dir": None,
}

_lock = threading.Lock()


def add_arguments(parser):
    parser.add_argument("--update-version", default="", help="offer this release version (default: none, 204)")
    parser.add_argument("--update-package", default="zip-script", choices=["zip-script", "exe", "html"],
                        help="what the release file is")


def _script(record):
    target = record or "/dev/null"
    # Records one argument per line, then ends: it stands for the setup program.
    return ("#!/bin/sh\n"
            f"out='{target}'\n"
            'printf "%s\\n" "$@" > "$out.tmp" && mv "$out.tmp" "$out"\n')


def _package_bytes(state):
    kind = state["package"]
    if kind == "program":
        with open(state["program"], "rb") as f:
            return f.read()
    if kind == "exe":
        return b"MZ" + b"\x90\x00 stand-in setup program\n"
    if kind == "html":
        return b"<!doctype html><title>Error</title><p>Something went wrong.</p>\n"
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        info = zipfile.ZipInfo("zunri-setup.exe")
        info.external_attr = (stat.S_IFREG | 0o755) << 16
        info.create_system = 3  # Unix, so the mode above counts
        archive.writestr(info, _script(state["record"]))
    return buffer.getvalue()


def _sign(service, path, comment, legacy):
    sig = path + ".minisig"
    command = ["minisign", "-S", "-s", os.path.join(service.dir, "minisign.key"), "-m", path, "-x", sig,
               "-t", comment]
    if legacy:
        command.append("-l")
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(sig, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def _build(service, state):
    """Writes the release file and its signature; returns the manifest text."""
    folder = os.path.join(service.dir, "releases")
    os.makedirs(folder, exist_ok=True)
    name = "zunri-%s-%s" % (state["version"], "setup.zip" if state["package"] == "zip-script" else "setup.bin")
    path = os.path.join(folder, name)
    data = _package_bytes(state)
    with open(path, "wb") as f:
        f.write(data)
    comment = state["trusted_comment"] or ("version:%s\tfile:%s" % (state["version"], name))
    signature = state["signature"]
    if signature == "good":
        signature = _sign(service, path, comment, state["legacy"])
    elif signature == "other-file":
        other = path + ".other"
        with open(other, "wb") as f:
            f.write(b"some other bytes\n")
        signature = _sign(service, other, comment, state["legacy"])
    state["file"] = path
    state["file_name"] = name
    entry = {"url": "%s/desktop/releases/%s" % (service.origin, name), "signature": signature}
    manifest = {
        "version": state["version"],
        "notes": "A release of the stand-in service.",
        "pub_date": "2026-01-01T00:00:00Z",
        "platforms": {"windows-x86_64": entry, "linux-x86_64": entry},
    }
    return json.dumps(manifest, indent=2)


def _released(state):
    """The manifest of a release folder made by tools/release."""
    with open(os.path.join(state["release_dir"], "latest.json")) as f:
        return f.read()


def _apply(service, changes):
    with _lock:
        state = dict(_DEFAULT)
        state.update({k: v for k, v in changes.items() if k in _DEFAULT})
        if state["release_dir"]:
            state["manifest"] = _released(state)
        else:
            state["manifest"] = _build(service, state) if state["version"] else None
        state["downloads"] = 0
        with service.lock:
            service.state["update"] = state
        return state


def _state(service):
    with service.lock:
        return service.state.get("update")


def register(service):
    _apply(service, {"version": service.args.update_version or None, "package": service.args.update_package})

    def manifest(request):
        state = _state(service)
        body = state["manifest_body"] if state["manifest_body"] is not None else state["manifest"]
        if body is None:
            return Response(204, "")
        return Response(state["manifest_status"], body, "application/json")

    def release(request):
        state = _state(service)
        name = request.path[len("/desktop/releases/"):]
        if state["release_dir"]:
            path = os.path.join(state["release_dir"], name)
            if "/" in name or name.startswith(".") or not os.path.isfile(path):
                return Response(404, "no such release\n")
        elif not state.get("file") or name != state.get("file_name"):
            return Response(404, "no such release\n")
        else:
            path = state["file"]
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
            public = {k: v for k, v in state.items() if k != "file"}
            return Response.json(public)

        service.route("*", "/__test__/update", control)
