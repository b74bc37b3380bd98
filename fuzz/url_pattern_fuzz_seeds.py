#!/usr/bin/env python3
"""Seed corpus of url_pattern_fuzz from the web-platform-tests URL pattern data: each case as
[0x03 if ignoreCase] pattern NUL pattern-base NUL input NUL input-base, where a component
dictionary is its nine fields joined by 0x01 (0x02 = not given), as the fuzzer reads it.
Usage: url_pattern_fuzz_seeds.py <wpt folder> <output folder>"""
import json
import os
import re
import sys

from seed_files import write_seeds

FIELDS = ["protocol", "username", "password", "hostname", "port", "pathname", "search", "hash", "baseURL"]


def encode(value):
    if isinstance(value, str):
        return value
    if isinstance(value, dict):
        return "\x01".join(value[f] if isinstance(value.get(f), str) else "\x02" for f in FIELDS)
    return ""


def main():
    wpt, out = sys.argv[1], sys.argv[2]
    with open(os.path.join(wpt, "urlpattern/resources/urlpatterntestdata.json"), encoding="utf-8") as f:
        text = f.read()
    # Lone surrogates in the data become U+FFFD, as they do when script passes them on.
    text = re.sub(r"(?<!\\)\\u[dD][89abAB][0-9a-fA-F]{2}(?!\\u[dD][c-fC-F])", r"\\uFFFD", text)
    text = re.sub(r"(?<![0-9a-fA-F]{4})(?<!\\)\\u[dD][c-fC-F][0-9a-fA-F]{2}", r"\\uFFFD", text)
    seeds = set()
    for case in json.loads(text):
        if not isinstance(case, dict):
            continue
        pattern = case.get("pattern", [])
        ignore_case = any(isinstance(a, dict) and a.get("ignoreCase") for a in pattern[1:])
        pattern_base = pattern[1] if len(pattern) > 1 and isinstance(pattern[1], str) else ""
        inputs = case.get("inputs", [])
        parts = [encode(pattern[0]) if pattern else "", pattern_base]
        if inputs:
            parts.append(encode(inputs[0]))
            if len(inputs) > 1 and isinstance(inputs[1], str):
                parts.append(inputs[1])
        seeds.add(("\x03" if ignore_case else "") + "\0".join(parts))
    # Inputs the fuzzer once stopped on, kept as regression cases.
    seeds.add("\x02\x01\x02\x01\x02\x01{[}\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02\0")
    write_seeds(out, seeds)


if __name__ == "__main__":
    main()
