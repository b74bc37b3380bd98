#!/usr/bin/python3
"""A small HTTPS server on 127.0.0.1 for the update tests.

    https_server.py <cert.pem> <key.pem> <port-file> <routes.json> <requests.log>

Answers each GET from routes.json (re-read on every request, so a test can change it):
{"/path": {"status": 200, "body_file": "...", "body": "...", "headers": {...}, "mode": "..."}}.
Modes: "normal"; "reset" (half the body, then a TCP reset); "stall" (half the body, then
silence); "body204" (a 204 that carries a body anyway). Unknown paths get 404. Every request is
appended to requests.log as one JSON line: {"path", "headers"}.
"""

import json
import os
import socket
import ssl
import struct
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

cert, key, port_file, routes_file, log_file = sys.argv[1:6]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
        try:
            with open(routes_file) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            self.answer(404, b"not here", {})
            return
        body = route.get("body", "").encode()
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        status = route.get("status", 200)
        headers = route.get("headers", {})
        mode = route.get("mode", "normal")
        if mode == "normal":
            self.answer(status, body, headers)
        elif mode == "body204":
            self.wfile.write(b"HTTP/1.1 204 No Content\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body))
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
        elif mode in ("reset", "stall"):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if mode == "stall":
                time.sleep(30)
            sock = self.connection
            try:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
            self.close_connection = True
            try:
                # Close the raw socket under TLS so the peer sees a reset, not a clean end.
                os.close(sock.detach())
            except OSError:
                pass

    def answer(self, status, body, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if "Content-Type" not in headers:
            self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
