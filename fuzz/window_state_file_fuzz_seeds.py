#!/usr/bin/env python3
"""Seeds for window_state_file_fuzz: window-state files as the shell writes them, and broken ones.
    window_state_file_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import json
import sys

from seed_files import write_seeds


def record(**changes):
    r = {"width": 1280, "height": 800, "x": 320, "y": 140, "prev_x": 320, "prev_y": 140,
         "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    r.update(changes)
    return r


seeds = [
    json.dumps({"main": record(), "buddy": record(width=520, height=440, x=1376, y=592)}, indent=2),
    json.dumps({"main": record(maximized=True, x=-8, y=-8, prev_x=-1920, prev_y=2147483647)}),
    json.dumps({"main": record(width=4294967295, height=0, extra=[1, {"a": None}])}),
    json.dumps({"main": record(width=4294967296)}),
    json.dumps({"main": record(x=-2147483649)}),
    json.dumps({"main": record(width=1.5)}),
    json.dumps({"main": record(visible=1)}),
    json.dumps({"main": {k: v for k, v in record().items() if k != "fullscreen"}}),
    json.dumps({"": record(), "\u00e9\u4e2d\U0001F600": record(width=0, height=0, x=0, y=0, prev_x=0, prev_y=0)}),
    '{"main":' + json.dumps(record()) + ',"main":' + json.dumps(record(width=1)) + '}',
    '{"main":{"width":1,"width":2,"height":3,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,'
    '"visible":true,"decorated":true,"fullscreen":false}}',
    '[]', '{}', 'null', '{"main":null}', '{"main":[]}', '{"main":{"width":-0,"height":1e2}}',
]
write_seeds(sys.argv[2], seeds)
