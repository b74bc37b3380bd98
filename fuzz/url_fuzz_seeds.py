#!/usr/bin/env python3
"""Seed corpus of url_fuzz from the web-platform-tests data: every urltestdata input (with
its base after a NUL byte, as the fuzzer reads it) and every IdnaTestV2 input as a host.
Usage: url_fuzz_seeds.py <wpt folder> <output folder>"""
import json
import os
import sys

from seed_files import write_seeds


def main():
    wpt, out = sys.argv[1], sys.argv[2]
    seeds = set()
    with open(os.path.join(wpt, "url/resources/urltestdata.json"), encoding="utf-8") as f:
        for case in json.load(f):
            if isinstance(case, dict):
                seed = case["input"]
                if case.get("base"):
                    seed += "\0" + case["base"]
                seeds.add(seed)
    with open(os.path.join(wpt, "url/resources/IdnaTestV2.json"), encoding="utf-8") as f:
        for case in json.load(f):
            if isinstance(case, dict):
                seeds.add("https://" + case["input"] + "/x")
    write_seeds(out, seeds)


if __name__ == "__main__":
    main()
