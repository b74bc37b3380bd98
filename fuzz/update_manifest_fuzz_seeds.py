#!/usr/bin/env python3
"""Seeds for update_manifest_fuzz: a few update manifests, valid and not.
    update_manifest_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import json
import sys

from seed_files import write_seeds

entry = {"url": "https://localhost:8443/desktop/releases/zunri-0.2.0-setup.zip", "signature": "c2lnbmF0dXJl"}
seeds = [
    json.dumps({"version": "0.2.0", "notes": "n", "pub_date": "2024-05-01T10:00:00Z",
                "platforms": {"windows-x86_64": entry, "windows-x86_64-nsis": entry}}),
    json.dumps({"name": "v1.2.3-rc.1+build.5", "url": entry["url"], "signature": "s"}),
    '{"version":"0.2.0","version":"0.3.0","platforms":{}}',
    '{"version":"0.2","pub_date":"yesterday","platforms":null,"url":"x","signature":null}',
    '{"version":"0.2.0","platforms":{"k":{"url":"https://h/a","url":"https://h/b","signature":"s"}}}',
]
write_seeds(sys.argv[2], seeds)
