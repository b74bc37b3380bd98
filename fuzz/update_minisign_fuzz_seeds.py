#!/usr/bin/env python3
"""Seeds for update_minisign_fuzz: Minisign-shaped key and signature texts (throwaway
values), each behind the selector byte (odd: key, even: signature).
    update_minisign_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import base64
import os
import sys

out = sys.argv[2]
os.makedirs(out, exist_ok=True)
b64 = lambda b: base64.b64encode(b).decode()
key = "untrusted comment: minisign public key\n" + b64(b"Ed" + bytes(range(40))) + "\n"
for form in (b"Ed", b"ED"):
    sig = ("untrusted comment: signature from minisign secret key\n" + b64(form + bytes(72)) + "\n"
           "trusted comment: timestamp:1\tversion:0.2.0\n" + b64(bytes(64)) + "\n")
    with open(os.path.join(out, "sig-%s" % form.decode()), "wb") as f:
        f.write(b"\x00" + sig.encode())
with open(os.path.join(out, "key"), "wb") as f:
    f.write(b"\x01" + key.encode())
