#!/usr/bin/env python3
"""Seeds for bridge_rect_fuzz: buddy_hitbox arguments, well-formed and not.
    bridge_rect_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import sys

from seed_files import write_seeds

seeds = [
    '{"rects":[{"x":0,"y":0,"w":100,"h":50},{"x":-5.5,"y":1e308,"w":0,"h":-1}]}',
    '{"rects":[[1,2,3,4],[0.5,0.5,0.5]]}',
    '{"rects":[{"x":1,"y":2,"w":3,"h":4,"x":5}]}',
    '{"rects":[{"x":"1","y":null,"w":true,"h":{}}]}',
    '{"rects":{"x":0}}',
    '{"rects":[]}',
    '[{"x":0,"y":0,"w":1,"h":1}]',
    '{"rects":[{"x":1e400,"y":-0,"w":18446744073709551616,"h":-9223372036854775809}]}',
]
write_seeds(sys.argv[2], seeds)
