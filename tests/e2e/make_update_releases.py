"""Makes the releases the Linux update tests install and serve, with tools/release (the only way
the tests make update packages), into $ZUNRI_E2E_RELEASES:

    a/          1.0.0, the installed version
    b/          1.1.0, the update, and its .deb
    older/      0.9.0
    other-key/  1.1.0 from a build whose public key is another one, signed with that key

All four come from one build folder (ZUNRI_E2E_RELEASES/build), built with the test build's
settings (its CA, its service origin): between them only the version or the public key changes,
so after the first build each is a recompile of the configuration and a relink."""

import base64
import os
import shutil
import subprocess
import sys
import time

SOURCE_DIR = os.environ.get("ZUNRI_E2E_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
RELEASES = os.environ["ZUNRI_E2E_RELEASES"]
STANDIN_DIR = os.environ["ZUNRI_E2E_STANDIN_DIR"]
VERSIONS = {"other-key": "1.1.0", "a": "1.0.0", "older": "0.9.0", "b": "1.1.0"}  # this order: one key switch


def main():
    if not os.environ.get("ZUNRI_E2E_CA"):
        print("the build trusts no test CA: no releases made")
        return 0
    os.makedirs(RELEASES, exist_ok=True)
    other_key = os.path.join(RELEASES, "other-key.key")
    other_pub = os.path.join(RELEASES, "other-key.pub")
    if not os.path.exists(other_key):
        subprocess.run(["minisign", "-G", "-W", "-p", other_pub, "-s", other_key], check=True, stdout=subprocess.DEVNULL)
    with open(other_pub, "rb") as f:
        other_pubkey = base64.b64encode(f.read()).decode()
    for name, version in VERSIONS.items():
        out = os.path.join(RELEASES, name)
        shutil.rmtree(out, ignore_errors=True)
        key, pubkey = (other_key, other_pubkey) if name == "other-key" else (os.path.join(STANDIN_DIR, "minisign.key"), "")
        started = time.monotonic()
        # B comes with its .deb too (test_system_package.py).
        command = [os.path.join(SOURCE_DIR, "tools", "release"), "--version", version, "--out", out,
                   *([] if name == "b" else ["--no-deb"]),
                   "--build-dir", os.path.join(RELEASES, "build"),
                   "--build-type", os.environ.get("ZUNRI_E2E_BUILD_TYPE") or "RelWithDebInfo",
                   "-D", "ZUNRI_TEST_CA_FILE=" + os.environ["ZUNRI_E2E_CA"],
                   "-D", "ZUNRI_SERVICE_ORIGIN=" + os.environ["ZUNRI_E2E_ORIGIN"],
                   "-D", "ZUNRI_UPDATER_PUBKEY=" + pubkey, "-j", "2"]
        result = subprocess.run(command, env=dict(os.environ, ZUNRI_MINISIGN_KEY=key))
        if result.returncode != 0:
            print(f"tools/release failed for {name} ({version})", file=sys.stderr)
            return 1
        print(f"release {name} ({version}) made in {time.monotonic() - started:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
