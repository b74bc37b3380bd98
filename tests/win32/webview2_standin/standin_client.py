"""A client for the stand-in WebView2 runtime's control channel (control.h): one JSON object
per line each way on a loopback TCP port, which the stand-in writes to the file named by
ZUNRI_WEBVIEW2_STANDIN_PORT_FILE in the Windows process's environment.

    client = StandinClient.connect(port_file)        # waits for the file, then connects
    client.state()                                   # what the host asked, per view
    client.request("Zunri", "POST", url, headers, body)   # a page's request; the host's answer
    client.requests([dict(view=, method=, url=, headers=, body=), ...])   # made at once; answers in that order
    client.message("Zunri", source, string=... | json=...) # the scripts the host ran in answer
    client.navigate("Zunri", uri, frame=False)       # {"cancelled": bool}
    client.new_window("Zunri", uri)                  # {"handled": bool, "popup": bool, ...}
    client.process_failed("Zunri", kind)
    client.certificate_error("Zunri", uri, [server_pem, ..., root_pem])   # {"action": 0 allow, 1 cancel, 2 default}
Views are named by their parent window's title (or their index as text).
"""

import json
import os
import re
import socket
import time


def windows_path(path):
    """The Windows name of a Linux path under wine (its Z: drive)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class StandinClient:
    def __init__(self, port, timeout=60):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.reader = self.sock.makefile("rb")

    @classmethod
    def connect(cls, port_file, timeout=60, alive=lambda: True):
        """Waits (bounded) until the stand-in has written its port, then connects. `alive` says
        whether the process that should write it still runs."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or not alive():
                raise AssertionError("the stand-in runtime wrote no control port (was it loaded?)")
            time.sleep(0.05)
        with open(port_file) as f:
            return cls(int(f.read().strip()))

    def close(self):
        self.reader.close()
        self.sock.close()

    def call(self, **command):
        self.sock.sendall((json.dumps(command) + "\n").encode())
        line = self.reader.readline()
        if not line:
            raise AssertionError(f"the stand-in closed its control channel during {command.get('cmd')}")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise AssertionError(f"stand-in: {command.get('cmd')}: {answer.get('error')}")
        return answer

    def state(self):
        return self.call(cmd="state")

    def view(self, name):
        """The newest view of that title (a window's view made again replaces the closed one)."""
        for view in reversed(self.state()["views"]):
            if view["title"] == name or str(view["index"]) == name:
                return view
        raise AssertionError(f"no web view {name!r}")

    def wait_view(self, name, condition, timeout, what):
        """The view's record once condition(view) holds; fails naming `what` after timeout."""
        deadline = time.monotonic() + timeout
        view = None
        while time.monotonic() < deadline:
            try:
                view = self.view(name)
                if condition(view):
                    return view
            except AssertionError:
                pass
            time.sleep(0.1)
        raise AssertionError(f"timed out after {timeout} s waiting for {what}; last record: {view}")

    def request(self, view, method, url, headers=None, body=None, wait_ms=5000):
        command = dict(cmd="request", view=view, method=method, url=url, headers=headers or {}, wait_ms=wait_ms)
        if body is not None:
            command["body"] = body
        return self.call(**command)

    def requests(self, requests, wait_ms=10000):
        """Requests the page makes at once (concurrent fetches); the answers in the order made."""
        return self.call(cmd="requests", requests=requests, wait_ms=wait_ms)["answers"]

    def message(self, view, source, string=None, json_text=None, expect=1, wait_ms=3000):
        command = dict(cmd="message", view=view, source=source, expect=expect, wait_ms=wait_ms)
        if string is not None:
            command["string"] = string
        else:
            command["json"] = json_text
        return self.call(**command)["scripts"]

    def navigate(self, view, uri, frame=False, user=True):
        return self.call(cmd="navigate", view=view, uri=uri, frame=frame, user=user)["cancelled"]

    def new_window(self, view, uri, user=True):
        return self.call(cmd="new_window", view=view, uri=uri, user=user)

    def process_failed(self, view, kind, **options):
        """options: repeat_ms (a hang's repeated reports), order and gap_ms (a browser exit)."""
        return self.call(cmd="process_failed", view=view, kind=kind, **options)

    def certificate_error(self, view, uri, chain, status=None):
        """The host's action (0 always allow, 1 cancel, 2 default) and its handler count."""
        command = dict(cmd="certificate_error", view=view, uri=uri, chain=chain)
        if status is not None:
            command["status"] = status
        return self.call(**command)


def document_start_script(view):
    """The host's document-start scripts of a view, in order, as one text."""
    return "\n".join(script["text"] for script in view["scripts"])


def invoke_key(view):
    """The invoke key the bridge's transport script holds, read from the view's document-start
    scripts as a page's script could see it in its own document."""
    found = re.search(r"const key = \"([^\"]{20})\";", document_start_script(view))
    if not found:
        raise AssertionError("no invoke key in the view's document-start scripts")
    return found.group(1)
