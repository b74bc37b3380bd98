"""What the release tool's tests share: where the tool is, Minisign key pairs, and build folders
as the tool reads them with --no-build (the facts CMake writes, no program)."""

import base64
import json
import os
import subprocess
import tempfile

SOURCE_DIR = os.environ.get("ZUNRI_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(SOURCE_DIR, "tools", "release")


def make_key(folder, name):
    """An unencrypted Minisign key pair in folder: (secret key path, base64 of the public key file,
    as the shell's ZUNRI_UPDATER_PUBKEY setting holds it)."""
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(folder, name + ".pub"),
                    "-s", os.path.join(folder, name + ".key")], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, name + ".pub"), "rb") as f:
        return os.path.join(folder, name + ".key"), base64.b64encode(f.read()).decode()


def write_build_facts(build, pubkey, version="0.3.0"):
    with open(os.path.join(build, "release-facts.json"), "w") as f:
        json.dump({"version": version, "pubkey": pubkey, "service_origin": "https://localhost:8443"}, f)


def facts_only_build(folder, pubkey, version="0.3.0"):
    """A new build folder in folder holding only the facts."""
    build = tempfile.mkdtemp(dir=folder)
    write_build_facts(build, pubkey, version)
    return build
