#!/usr/bin/env python3
"""Seeds for update_zip_fuzz: small archives, benign and hostile.
    update_zip_fuzz_seeds.py <wpt folder (unused)> <output folder>"""
import io
import os
import stat
import sys
import zipfile

out = sys.argv[2]
os.makedirs(out, exist_ok=True)


def archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = mode << 16
            z.writestr(info, data)
    return buffer.getvalue()


reg = stat.S_IFREG | 0o644
seeds = {
    "exe": [("setup.exe", b"MZ setup", reg)],
    "both": [("a.msi", b"\xd0\xcf\x11\xe0", reg), ("b.exe", b"MZ", reg), ("dir/c.txt", b"x", reg)],
    "slip": [("../evil.exe", b"MZ", reg)],
    "link": [("setup.exe", b"/etc/passwd", stat.S_IFLNK | 0o777)],
    "nested": [("bin/", b"", stat.S_IFDIR | 0o755), ("bin\\setup.exe", b"MZ", reg)],
}
for name, entries in seeds.items():
    with open(os.path.join(out, name + ".zip"), "wb") as f:
        f.write(archive(entries))
