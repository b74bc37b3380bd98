"""Authenticode signing of Windows releases by tools/release, with a throwaway code-signing
certificate made here with openssl (a CA and a leaf for code signing, in PKCS#12).

CertificateChecks (no build): a certificate that does not open with its password, one that is
not for code signing, a missing or committed one, and a timestamp server without a certificate
are refused with "release: refused: ..." and no manifest; without a certificate the release says
in one line that the Windows files are unsigned. The password never shows in the tool's output
and its private folder is gone afterwards.

SignedWindowsRelease (Windows release build needed: $ZUNRI_SIGNING_BUILD_DIR, the update tests'
release build folder, packaged as it is with --no-build): zunri.exe as installed, the uninstaller
the setup writes (installed under wine, $WINEPREFIX) and the setup itself all verify with
`osslsigncode verify` against the CA; the ZIP holds the signed setup; the build's own program
stays unsigned."""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from release_test_support import SOURCE_DIR, TOOL, facts_only_build, make_key

PASSWORD = "correct horse $(battery) 'staple'"


def openssl(*arguments, **kwargs):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True, **kwargs)


def make_certificates(folder):
    """A CA, a code-signing leaf and a leaf for web servers only, each leaf as PKCS#12 with
    PASSWORD; returns (CA file, code-signing PFX, server-only PFX)."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
            "-subj", "/CN=Zunri Test Code Signing CA", "-addext", "basicConstraints=critical,CA:true",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    password_file = os.path.join(folder, "password")
    with open(password_file, "w") as f:
        f.write(PASSWORD)
    made = []
    for name, usage in [("signing", "codeSigning"), ("server", "serverAuth")]:
        key, csr, cert = (os.path.join(folder, f"{name}.{ext}") for ext in ("key", "csr", "pem"))
        extensions = os.path.join(folder, f"{name}.ext")
        with open(extensions, "w") as f:
            f.write(f"basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage={usage}\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", f"/CN=Zunri Test {name}")
        openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
                "-extfile", extensions)
        pfx = os.path.join(folder, f"{name}.pfx")
        openssl("pkcs12", "-export", "-in", cert, "-inkey", key, "-certfile", ca, "-out", pfx,
                "-passout", f"file:{password_file}")
        made.append(pfx)
    os.remove(password_file)
    return ca, made[0], made[1]


def verify(path, ca):
    """osslsigncode's verdict on a file's Authenticode signature, checked up to the CA."""
    result = subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", ca], capture_output=True, text=True)
    return result.returncode == 0 and "Signature verification: ok" in result.stdout, result.stdout + result.stderr


class Tool:
    """Runs tools/release with a certificate (or none) and a temporary folder of its own, so that
    what the tool leaves there can be checked."""

    def __init__(self, test, folder):
        self.test, self.folder = test, folder

    def run(self, build, out, arguments, pfx=None, password=PASSWORD, key=None):
        tmp = tempfile.mkdtemp(dir=self.folder, prefix="tmp-")
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZUNRI_CODESIGN_")}
        env.update(TMPDIR=tmp, ZUNRI_MINISIGN_KEY=key or self.test.minisign_key)
        if pfx is not None:
            env["ZUNRI_CODESIGN_PFX"] = pfx
        if password is not None:
            env["ZUNRI_CODESIGN_PASSWORD"] = password
        result = subprocess.run([TOOL, "--target", "windows", "--out", out, "--build-dir", build, "--no-build",
                                 *arguments], env=env, capture_output=True, text=True, timeout=600)
        self.test.assertNotIn(PASSWORD, result.stdout + result.stderr)
        self.test.assertNotIn("Traceback", result.stderr)
        # The password file's private folder (and the tool's work folder) are gone.
        self.test.assertEqual(os.listdir(tmp), [])
        return result


class CertificateChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zunri-signing-test-")
        cls.ca, cls.pfx, cls.server_pfx = make_certificates(cls.dir)
        cls.minisign_key, cls.pubkey = make_key(cls.dir, "minisign")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.out = tempfile.mkdtemp(dir=self.dir)
        self.build = facts_only_build(self.dir, self.pubkey)
        self.tool = Tool(self, self.dir)

    def test_refusals(self):
        inside = os.path.join(SOURCE_DIR, "packaging", "zunri-release-test.pfx")
        cases = [
            # (what, certificate, password, extra arguments, message)
            ("wrong password", self.pfx, "not the password", [], "does not open with the password in "
                                                                 "ZUNRI_CODESIGN_PASSWORD"),
            ("not a certificate", self.ca, PASSWORD, [], "is no PKCS#12 file"),
            ("no code-signing usage", self.server_pfx, PASSWORD, [], "is not for code signing"),
            ("certificate missing", "/nonexistent/zunri.pfx", PASSWORD, [], "missing file: the certificate"),
            ("certificate in the repository", inside, PASSWORD, [], "the certificate " + inside +
             " lies in the repository"),
            ("no password variable", self.pfx, None, [], "set ZUNRI_CODESIGN_PASSWORD"),
            ("timestamp server without a certificate", None, None, ["--timestamp-url", "http://127.0.0.1:9/"],
             "--timestamp-url is for signing"),
            ("timestamp server not an address", self.pfx, PASSWORD, ["--timestamp-url", "ftp://x"],
             "is not an http or https address"),
        ]
        shutil.copy(self.pfx, inside)
        try:
            for what, pfx, password, extra, message in cases:
                with self.subTest(what):
                    result = self.tool.run(self.build, self.out, ["--version", "0.3.0", *extra], pfx=pfx,
                                           password=password)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertRegex(result.stderr, r"^release: refused: [^\n]+\n$")
                    self.assertIn(message, result.stderr)
                    self.assertNotIn("signing the Windows files", result.stdout)
                    self.assertEqual(os.listdir(self.out), [])
        finally:
            os.remove(inside)

    def test_without_a_certificate_the_release_says_it_is_unsigned(self):
        result = self.tool.run(self.build, self.out, ["--version", "0.3.0"], pfx=None, password=None)
        lines = [line for line in result.stdout.splitlines() if "not signed" in line]
        self.assertEqual(lines, ["release: the Windows files are not signed: ZUNRI_CODESIGN_PFX is not set "
                                 "(Windows will name no publisher)"])
        # It goes on (and stops here only because this build folder holds no program).
        self.assertIn("release: refused: missing file: ", result.stderr)

    def test_a_code_signing_certificate_is_taken(self):
        result = self.tool.run(self.build, self.out, ["--version", "0.3.0"], pfx=self.pfx)
        self.assertIn("release: signing the Windows files as CN = Zunri Test signing (no timestamp)", result.stdout)
        self.assertNotIn("not signed", result.stdout)
        self.assertIn("release: refused: missing file: ", result.stderr)
        self.assertEqual(os.listdir(self.out), [])


@unittest.skipUnless(os.environ.get("ZUNRI_SIGNING_BUILD_DIR") and os.environ.get("ZUNRI_E2E_STANDIN_DIR"),
                     "needs the update tests' Windows release build ($ZUNRI_SIGNING_BUILD_DIR, made only when the "
                     "build trusts the stand-in's CA; registered in the Windows tree)")
class SignedWindowsRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zunri-signed-release-")
        cls.ca, cls.pfx, _ = make_certificates(cls.dir)
        cls.build = os.environ["ZUNRI_SIGNING_BUILD_DIR"]
        with open(os.path.join(cls.build, "release-facts.json")) as f:
            cls.version = json.load(f)["version"]
        # The build's key pair: the stand-in service's, handed over from outside the tree.
        cls.minisign_key = shutil.copy(os.path.join(os.environ["ZUNRI_E2E_STANDIN_DIR"], "minisign.key"),
                                       os.path.join(cls.dir, "minisign.key"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def install_under_wine(self, setup):
        """Installs silently into a prefix of this test's own; returns the installed folder."""
        env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=;mscoree=;mshtml=")
        wine = shutil.which("wine64") or shutil.which("wine")
        # A copy an earlier run installed goes first: the files checked are this setup's.
        for earlier in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                                              "Programs", "Zunri")):
            shutil.rmtree(earlier)
        result = subprocess.run([wine, setup, "/S"], env=env, capture_output=True, text=True, timeout=300,
                                stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        found = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                                       "Programs", "Zunri"))
        self.assertEqual(len(found), 1, found)
        return found[0]

    def test_program_uninstaller_and_setup_are_signed(self):
        out = os.path.join(self.dir, "out")
        result = Tool(self, self.dir).run(self.build, out, ["--version", self.version], pfx=self.pfx)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("release: signing the Windows files as CN = Zunri Test signing", result.stdout)
        with open(os.path.join(out, "latest.json")) as f:
            manifest = json.load(f)
        setup = os.path.join(out, os.path.basename(manifest["platforms"]["windows-x86_64-nsis"]["url"]))
        archive = os.path.join(out, os.path.basename(manifest["platforms"]["windows-x86_64"]["url"]))

        ok, report = verify(setup, self.ca)
        self.assertTrue(ok, "setup: " + report)
        with zipfile.ZipFile(archive) as z, open(setup, "rb") as f:
            self.assertEqual(z.read(os.path.basename(setup)), f.read(), "the ZIP holds the signed setup")

        installed = self.install_under_wine(setup)
        for name in ("zunri.exe", "uninstall.exe"):
            with self.subTest(name):
                ok, report = verify(os.path.join(installed, name), self.ca)
                self.assertTrue(ok, f"{name}: {report}")
                # Signed by this certificate, not merely by someone the CA vouches for.
                self.assertIn("Subject: /CN=Zunri Test signing", report)

        # The build folder's program is the build's, unsigned; the signed copy was shipped.
        ok, _ = verify(os.path.join(self.build, "packaging", "windows", "zunri.exe"), self.ca)
        self.assertFalse(ok)


if __name__ == "__main__":
    unittest.main(verbosity=2)
