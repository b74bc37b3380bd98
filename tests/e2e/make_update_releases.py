"""Makes the releases the update tests install and serve, with tools/release (the only way the
tests make update packages), into $ZUNRI_E2E_RELEASES:

    a/          1.0.0, the installed version
    b/          1.1.0, the update (Linux: and its .deb)
    older/      0.9.0
    other-key/  1.1.0 from a build whose public key is another one, signed with that key

--target linux (default) for the Linux update tests; --target windows for the Windows ones under
wine: setup executables and their ZIPs, and beside each folder <name>.zunri.exe, the program that
release installs as shipped (for byte-for-byte checks).

All come from one build folder ($ZUNRI_E2E_RELEASE_BUILD_DIR), built with the test build's
settings (its CA, its service origin, plus $ZUNRI_E2E_RELEASE_SETTINGS, ';'-separated NAME=VALUE):
between them only the version or the public key changes, so after the first build each is a
recompile of the configuration and a relink. The build folder sits beside the test build, so that
with ccache its compiles are those of the test build."""

import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.environ.get("ZUNRI_E2E_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
# In this order: one key switch, and B last.
VERSIONS = {"other-key": "1.1.0", "a": "1.0.0", "older": "0.9.0", "b": "1.1.0"}


def make_key_pair(releases):
    key = os.path.join(releases, "other-key.key")
    pub = os.path.join(releases, "other-key.pub")
    if not os.path.exists(key):
        subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", key], check=True, stdout=subprocess.DEVNULL)
    with open(pub, "rb") as f:
        return key, base64.b64encode(f.read()).decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=["linux", "windows"], default="linux")
    target = parser.parse_args().target
    if not os.environ.get("ZUNRI_E2E_CA"):
        print("the build trusts no test CA: no releases made")
        return 0
    releases = os.environ["ZUNRI_E2E_RELEASES"]
    build_dir = os.environ.get("ZUNRI_E2E_RELEASE_BUILD_DIR") or os.path.join(releases, "build")
    settings = [s for s in os.environ.get("ZUNRI_E2E_RELEASE_SETTINGS", "").split(";") if s]
    os.makedirs(releases, exist_ok=True)
    # The tool refuses a secret key inside the source tree unless git says it is ignored: the
    # keys it signs with are handed over from a folder outside, so that a source tree that is no
    # git checkout releases too.
    with tempfile.TemporaryDirectory(prefix="zunri-release-keys-") as keys:
        return make_releases(target, releases, build_dir, settings, keys)


def make_releases(target, releases, build_dir, settings, keys):
    for name, version in VERSIONS.items():
        out = os.path.join(releases, name)
        shutil.rmtree(out, ignore_errors=True)
        if name == "other-key":
            key, pubkey = make_key_pair(releases)
        else:
            key, pubkey = os.path.join(os.environ["ZUNRI_E2E_STANDIN_DIR"], "minisign.key"), ""
        key = shutil.copy(key, os.path.join(keys, name + ".key"))
        started = time.monotonic()
        command = [os.path.join(SOURCE_DIR, "tools", "release"), "--target", target, "--version", version,
                   "--out", out, "--build-dir", build_dir,
                   "--build-type", os.environ.get("ZUNRI_E2E_BUILD_TYPE") or "RelWithDebInfo",
                   "-D", "ZUNRI_WERROR=ON",
                   "-D", "ZUNRI_TEST_CA_FILE=" + os.environ["ZUNRI_E2E_CA"],
                   "-D", "ZUNRI_SERVICE_ORIGIN=" + os.environ["ZUNRI_E2E_ORIGIN"],
                   "-D", "ZUNRI_UPDATER_PUBKEY=" + pubkey, "-j", str(os.cpu_count() or 2)]
        for setting in settings:
            command += ["-D", setting]
        if target == "linux" and name != "b":
            command.append("--no-deb")  # B comes with its .deb (test_system_package.py)
        result = subprocess.run(command, env=dict(os.environ, ZUNRI_MINISIGN_KEY=key))
        if result.returncode != 0:
            print(f"tools/release failed for {name} ({version})", file=sys.stderr)
            return 1
        if target == "windows":
            shutil.copy(os.path.join(build_dir, "packaging", "windows", "zunri.exe"),
                        os.path.join(releases, f"{name}.zunri.exe"))
        print(f"release {name} ({version}) made in {time.monotonic() - started:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
