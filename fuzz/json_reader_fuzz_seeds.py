#!/usr/bin/env python3
"""Seeds for json_reader_fuzz: every case of the URL test data as one JSON text each, and
texts with repeated keys at several depths.
    json_reader_fuzz_seeds.py <wpt folder> <output folder>"""
import json
import os
import sys

from seed_files import write_seeds


def main():
    wpt, out = sys.argv[1], sys.argv[2]
    seeds = set()
    with open(os.path.join(wpt, "url/resources/urltestdata.json"), encoding="utf-8") as f:
        for case in json.load(f):
            seeds.add(json.dumps(case, ensure_ascii=False))
    seeds.update([
        '{"a":1,"a":2}',
        '{"a":{"b":[{"c":1,"c":1}]}}',
        '[{"k":1},{"k":1}]',
        '{"k":1,"K":1,"k\\u0000":1,"\\u006b":2}',
        '{"":0,"":0}',
        '{"\\ud83d\\ude00":1,"\ud83d\ude00":2}',
        '[1e400,-0,18446744073709551615,18446744073709551616,-9223372036854775809,1.5e-400]',
        '"\\ud800"', b'"\xff"', '[[[[[[[[[[]]]]]]]]]]', '{"a":1} x', ' null ', 'tru', '{"a":1,}',
    ])
    write_seeds(out, seeds)


if __name__ == "__main__":
    main()
