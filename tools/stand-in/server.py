#!/usr/bin/python3
"""The local stand-in of the Zunri service: HTTPS on loopback with the CA made by setup.sh.

    tools/stand-in/server.py --dir build/stand-in [--port 8443] [--test-control]

Python standard library only. What it serves comes from route modules beside this file.

Route modules (the extension point)
-----------------------------------
Every file named routes_*.py in this folder is imported at start, in name order. A module may
define:

    add_arguments(parser)   adds its own command-line flags to the argparse parser;
    register(service)       adds its routes with service.route(method, path, handler, prefix=False).

A handler is called as handler(request) on the connection's own thread and returns a Response,
or None when it has answered (or deliberately broken the connection) itself through
request.raw, the http.server handler (raw.wfile, raw.connection): that is how a module serves a
body cut short, a reset or a stall. Exact paths win over prefixes; the longest prefix wins among
prefixes; method "*" matches any method.

Shared things on the service object: service.args (all parsed flags), service.origin
("https://localhost:<port>"), service.dir (the set-up folder: ca.pem, server.pem, minisign.key,
...), service.state (a dict for modules' own state) guarded by service.lock, service.test_control
(True with --test-control: endpoints that let a test steer the service belong under /__test__/
and are registered only then), service.log_request(...) and service.requests_since(n) (every
request seen, numbered, so a test can ask what reached the service).
"""

import argparse
import importlib.util
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from collections import deque
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))


class Response:
    """An answer: status, body (bytes or text), content type and extra headers."""

    def __init__(self, status=200, body=b"", content_type="text/plain; charset=utf-8", headers=None):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else bytes(body)
        self.content_type = content_type
        self.headers = dict(headers or {})

    @staticmethod
    def json(value, status=200, headers=None):
        return Response(status, json.dumps(value), "application/json", headers)


class Request:
    def __init__(self, service, raw, method, target, body):
        parsed = urllib.parse.urlsplit(target)
        self.service = service
        self.raw = raw
        self.method = method
        self.target = target
        self.path = urllib.parse.unquote(parsed.path)
        self.query_string = parsed.query
        self.query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        self.headers = raw.headers
        self.body = body

    def arg(self, name, default=None):
        """First value of a query parameter."""
        values = self.query.get(name)
        return values[0] if values else default

    def json(self):
        """The body as JSON, or None when it is not valid JSON."""
        try:
            return json.loads(self.body.decode("utf-8") or "null")
        except (UnicodeDecodeError, ValueError):
            return None


class Service:
    def __init__(self, args, port):
        self.args = args
        self.port = port
        self.origin = args.origin or f"https://localhost:{port}"
        self.dir = os.path.abspath(args.dir)
        self.test_control = args.test_control
        self.state = {}
        self.lock = threading.Lock()
        self._exact = {}
        self._prefix = []
        self._requests = deque(maxlen=20000)
        self._request_count = 0
        self._requests_lock = threading.Lock()

    def route(self, method, path, handler, prefix=False):
        key = (method.upper(), path)
        if prefix:
            self._prefix.append((key, handler))
            self._prefix.sort(key=lambda entry: -len(entry[0][1]))
        else:
            self._exact[key] = handler

    def find(self, method, path):
        for m in (method, "*"):
            handler = self._exact.get((m, path))
            if handler:
                return handler
        for (m, p), handler in self._prefix:
            if m in (method, "*") and path.startswith(p):
                return handler
        return None

    def log_request(self, method, target, status):
        parsed = urllib.parse.urlsplit(target)
        with self._requests_lock:
            self._request_count += 1
            self._requests.append({"n": self._request_count, "time": time.time(), "method": method,
                                   "path": parsed.path, "query": parsed.query, "status": status})

    def requests_since(self, n=0):
        with self._requests_lock:
            return [dict(r) for r in self._requests if r["n"] > n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZunriStandIn/1"
    service = None  # set by main()

    # The test's own polling would drown what the pages asked for.
    QUIET_PATHS = ("/__test__/reports", "/__test__/requests")

    def log_message(self, fmt, *args):
        if getattr(self, "path", "").startswith(self.QUIET_PATHS):
            return
        if not self.service.args.quiet:
            sys.stderr.write("stand-in: %s %s\n" % (self.address_string(), fmt % args))

    def _dispatch(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        request = Request(self.service, self, self.command, self.path, body)
        handler = self.service.find(self.command, request.path)
        try:
            response = handler(request) if handler else Response(404, "not found\n")
        except Exception as error:  # a broken route answers 500 instead of killing the connection thread
            response = Response(500, f"stand-in route failed: {error!r}\n")
        if not request.path.startswith("/__test__/"):  # the log is of what the pages and the shell asked
            self.service.log_request(self.command, self.path, response.status if response else 0)
        if response is None:
            self.close_connection = True
            return
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        self.send_header("Content-Length", str(len(response.body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in response.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(response.body)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _dispatch


class TLSServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, family, context):
        self.address_family = family
        self.context = context
        super().__init__(address, Handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a client that stalls in it
        # cannot hold up the accepting loop.
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            tls.settimeout(None)
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass  # clients that drop connections are routine here


def load_route_modules():
    modules = []
    for name in sorted(os.listdir(HERE)):
        if name.startswith("routes_") and name.endswith(".py"):
            spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(HERE, name))
            module = importlib.util.module_from_spec(spec)
            sys.modules[name[:-3]] = module
            spec.loader.exec_module(module)
            modules.append(module)
    return modules


def main(argv=None):
    sys.path.insert(0, HERE)
    modules = load_route_modules()
    parser = argparse.ArgumentParser(description="Local stand-in of the Zunri service")
    parser.add_argument("--dir", required=True, help="folder made by setup.sh (server.pem, server.key, ...)")
    parser.add_argument("--port", type=int, default=8443, help="port on loopback (0: any free port)")
    parser.add_argument("--origin", default="", help="public origin (default https://localhost:<port>)")
    parser.add_argument("--test-control", action="store_true",
                        help="enable the /__test__/ endpoints that let tests steer the pages")
    parser.add_argument("--ready-file", default="", help="write the port here once listening")
    parser.add_argument("--quiet", action="store_true", help="no access log on standard error")
    for module in modules:
        if hasattr(module, "add_arguments"):
            module.add_arguments(parser)
    args = parser.parse_args(argv)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(os.path.join(args.dir, "server.pem"), os.path.join(args.dir, "server.key"))

    servers = [TLSServer(("127.0.0.1", args.port), socket.AF_INET, context)]
    port = servers[0].server_address[1]
    # "localhost" may resolve to ::1 first on some systems: listen there too when it exists.
    if socket.has_ipv6:
        try:
            servers.append(TLSServer(("::1", port), socket.AF_INET6, context))
        except OSError:
            pass

    service = Service(args, port)
    Handler.service = service
    for module in modules:
        if hasattr(module, "register"):
            module.register(service)

    for extra in servers[1:]:
        threading.Thread(target=extra.serve_forever, daemon=True).start()
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(args.ready_file + ".tmp", args.ready_file)
    print(f"stand-in: serving {service.origin}/web/ (pid {os.getpid()})", flush=True)
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
