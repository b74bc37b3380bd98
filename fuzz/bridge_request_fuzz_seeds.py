#!/usr/bin/env python3
"""Seeds for bridge_request_fuzz: page calls as the fuzzer splits its input (path, callback,
error, invoke key and content type on the first five lines, then the body), which are also
tried whole as host messages.
    bridge_request_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import json
import sys

from seed_files import write_seeds

key = "0123456789abcdefABCD"
message = {"cmd": "buddy_hitbox", "callback": 1, "error": 2, "key": key,
           "payload": {"rects": [{"x": 0, "y": 0, "w": 10, "h": 10}]}}
seeds = [
    "\n".join(["buddy_show", "7", "8", key, "application/json", '{"visible":true}']),
    "\n".join(["plugin%3Awindow-state%7Cfilename", "1", "2", key, "application/octet-stream", "\x00\x01\xff"]),
    "\n".join(["open_main", "4294967295", "4294967296", "", "text/plain", ""]),
    "\n".join(["buddy_drag", "-1", "x", key, "application/json", '{"a":1,"a":2}']),
    json.dumps(message),
    json.dumps(dict(message, binary=True, payload=[0, 255, 256])),
    json.dumps(dict(message, headers={"Content-Type": "application/json", "x": 1})),
    '{"cmd":"","callback":1,"error":2,"key":"k","payload":null,"cmd":"again"}',
]
write_seeds(sys.argv[2], seeds)
