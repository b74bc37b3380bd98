#!/usr/bin/env python3
"""Seeds for handoff_payload_fuzz: handoff payloads of both formats, and ill-formed UTF-8.
    handoff_payload_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import sys

from seed_files import write_seeds

seeds = [
    b"/home/user\x00/usr/bin/zunri\x00--flag\x00",
    b"C:\\Users\\u\x00C:\\Program Files\\Zunri\\zunri.exe\x00a b\x00\x00",
    b"/tmp|/usr/bin/zunri|--x\x00ignored|after",
    b"",
    b"\x00",
    "/h\u00e9\u4e2d\U0001F600\x00arg".encode("utf-8"),
    b"\xc0\xaf\xe0\x80\xbf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98\x00\xff\xfe\x80",
    b"\xe2\x82\x00\xe2|\xf0\x9f\x98\x80|\xc3",
]
write_seeds(sys.argv[2], seeds)
