"""The release tool (tools/release): its version order, which must be the shell's, and its
refusals, each with a clear message and nothing written. A whole release (build, packages,
signatures, manifest) is made and used by tests/e2e/test_linux_update.py."""

import importlib.machinery
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from release_test_support import SOURCE_DIR, TOOL, facts_only_build, make_key, write_build_facts


def load_tool():
    loader = importlib.machinery.SourceFileLoader("zunri_release", TOOL)
    spec = importlib.util.spec_from_loader("zunri_release", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


release = load_tool()


class VersionOrder(unittest.TestCase):
    """The order the shell's update check uses: Semantic Versioning precedence, then build
    metadata, so the tool never publishes a release the shell would not take as newer."""

    def test_order(self):
        ascending = ["0.1.0", "0.1.1-alpha", "0.1.1-alpha.1", "0.1.1-alpha.beta", "0.1.1-beta.2", "0.1.1-beta.11",
                     "0.1.1-rc.1", "0.1.1", "0.1.1+1", "0.1.1+01", "0.1.1+2", "0.1.1+2.a", "0.1.1+b", "0.1.2",
                     "0.2.0", "0.10.0", "1.0.0"]
        parsed = [release.parse_version(v) for v in ascending]
        for i, a in enumerate(parsed):
            for j, b in enumerate(parsed):
                with self.subTest(a=ascending[i], b=ascending[j]):
                    self.assertEqual(release.compare_versions(a, b), (i > j) - (i < j))

    def test_parsing(self):
        for text, canonical in [("1.2.3", "1.2.3"), ("v1.2.3", "1.2.3"), ("vv1.2.3-rc.1+b.7", "1.2.3-rc.1+b.7")]:
            self.assertEqual(release.canonical(release.parse_version(text)), canonical)
        for text in ["1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "", "x"]:
            with self.subTest(text=text):
                self.assertIsNone(release.parse_version(text))


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zunri-release-test-")
        cls.key, cls.pubkey = make_key(cls.dir, "good")
        cls.other_key, _ = make_key(cls.dir, "other")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.out = tempfile.mkdtemp(dir=self.dir)
        # A build folder as the tool reads it with --no-build: the facts CMake writes, and no program.
        self.build = facts_only_build(self.dir, self.pubkey)

    def previous(self, version):
        path = os.path.join(self.out, "latest.json")
        with open(path, "w") as f:
            json.dump({"version": version, "platforms": {}}, f)
        return path

    def run_tool(self, *arguments, key="good"):
        env = dict(os.environ)
        env.pop("ZUNRI_MINISIGN_KEY", None)
        if key is not None:
            env["ZUNRI_MINISIGN_KEY"] = {"good": self.key, "other": self.other_key}.get(key, key)
        return subprocess.run([TOOL, "--out", self.out, "--build-dir", self.build, "--no-build", "--no-deb",
                               *arguments], env=env, capture_output=True, text=True, timeout=120)

    def test_refusals(self):
        inside = os.path.join(SOURCE_DIR, "packaging", "zunri-release-test.key")
        cases = [
            # (what, previous version, tool arguments, key, message)
            ("no key variable", None, ["--version", "0.3.0"], None, "set ZUNRI_MINISIGN_KEY"),
            ("key file missing", None, ["--version", "0.3.0"], "/nonexistent/zunri.key", "missing file: the secret key"),
            ("key in the repository", None, ["--version", "0.3.0"], inside, "lies in the repository"),
            ("same version", "0.3.0", ["--version", "0.3.0"], "good", "not greater than the previous manifest's 0.3.0"),
            ("older version", "0.3.1", ["--version", "0.3.0"], "good", "not greater than the previous manifest's 0.3.1"),
            ("pre-release of the previous", "0.3.0", ["--version", "0.3.0-rc.1"], "good", "not greater"),
            ("previous with a v", "v0.3.0", ["--version", "0.3.0"], "good", "not greater"),
            ("previous manifest missing", None, ["--version", "0.3.0", "--previous", "/nonexistent/latest.json"], "good",
             "missing file: the previous manifest"),
            ("not a version", None, ["--version", "0.3"], "good", "is not a semantic version"),
            ("version with a v", None, ["--version", "v0.3.0"], "good", "is not a semantic version"),
            ("other key", None, ["--version", "0.3.0"], "other", "does not match the public key built into the shell"),
            ("build of another version", None, ["--version", "0.4.0"], "good", "reports version 0.3.0, not 0.4.0"),
            ("no program", None, ["--version", "0.3.0"], "good", "missing file: " + self.build),
        ]
        with open(inside, "wb") as f:
            with open(self.key, "rb") as source:
                f.write(source.read())
        try:
            for what, previous, arguments, key, message in cases:
                with self.subTest(what):
                    for name in os.listdir(self.out):
                        os.remove(os.path.join(self.out, name))
                    written = self.previous(previous) if previous else None
                    result = self.run_tool(*arguments, key=key)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn("release: refused: ", result.stderr)
                    self.assertIn(message, result.stderr)
                    # Nothing new in the output folder; a previous manifest stays as it was.
                    self.assertEqual(os.listdir(self.out), ["latest.json"] if written else [])
        finally:
            os.remove(inside)

    def test_build_without_a_public_key(self):
        write_build_facts(self.build, "")
        result = self.run_tool("--version", "0.3.0")
        self.assertEqual(result.returncode, 1)
        self.assertIn("has no public key", result.stderr)

    def test_key_ids_are_read_as_minisign_writes_them(self):
        expected, _ = release.public_key_id(self.pubkey)
        self.assertEqual(release.secret_key_id(self.key), expected)
        self.assertNotEqual(release.secret_key_id(self.other_key), expected)


class WithoutGit(unittest.TestCase):
    """The "secret key inside the source tree" check where git cannot answer: no git on PATH, or a
    source tree that is no git checkout (made from an archive). A key in the tree is refused, one
    outside is taken, and every failure is one "release: ..." line, never a traceback."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zunri-release-nogit-")
        cls.key, cls.pubkey = make_key(cls.dir, "good")
        # PATH without git: the programs the tool may run, and nothing else.
        cls.bin = os.path.join(cls.dir, "bin")
        os.mkdir(cls.bin)
        for program in ("minisign", "python3"):
            os.symlink(shutil.which(program), os.path.join(cls.bin, program))
        # A source tree as a source archive unpacks it: the tool and the configuration, no .git.
        cls.archive = os.path.join(cls.dir, "zunri-src")
        os.makedirs(os.path.join(cls.archive, "tools"))
        shutil.copytree(os.path.join(SOURCE_DIR, "config"), os.path.join(cls.archive, "config"))
        shutil.copy2(TOOL, os.path.join(cls.archive, "tools", "release"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def key_in(self, tree):
        # A build folder's key: the place git ignores in a checkout.
        folder = tempfile.mkdtemp(prefix="build-zunri-release-test-", dir=tree)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return shutil.copy(self.key, os.path.join(folder, "zunri.key"))

    def run_tool(self, tool, key, path, *arguments):
        build = facts_only_build(self.dir, self.pubkey)
        env = dict(os.environ, ZUNRI_MINISIGN_KEY=key, PATH=path)
        result = subprocess.run([sys.executable, tool, "--out", tempfile.mkdtemp(dir=self.dir), "--build-dir", build,
                                 "--no-deb", "--version", "0.3.0", *arguments], env=env, capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertRegex(result.stderr, r"^release: (refused|failed): [^\n]+\n$")
        return result.stderr, build

    def test_where_git_cannot_say(self):
        cases = [
            # (what, tool, where the key lies, PATH, message)
            ("no git on PATH, key in the tree", TOOL, SOURCE_DIR, self.bin,
             "lies in the repository (git is not installed to say it is ignored): keep it outside"),
            ("no git checkout, key in the tree", os.path.join(self.archive, "tools", "release"), self.archive,
             os.environ["PATH"], "lies in the repository (the source tree is no git checkout to say it is ignored)"),
        ]
        for what, tool, tree, path, message in cases:
            with self.subTest(what):
                stderr, _ = self.run_tool(tool, self.key_in(tree), path, "--no-build")
                self.assertIn("release: refused: ", stderr)
                self.assertIn(message, stderr)

    def test_key_outside_the_tree_needs_no_git(self):
        for what, tool, path in [("no git on PATH", TOOL, self.bin),
                                 ("no git checkout", os.path.join(self.archive, "tools", "release"), os.environ["PATH"])]:
            with self.subTest(what):
                # Past the key check: the release stops only at the build with no program in it.
                stderr, build = self.run_tool(tool, self.key, path, "--no-build")
                self.assertEqual(stderr, f"release: refused: missing file: {build}/src/main/zunri\n")

    def test_a_step_that_cannot_run_fails_in_one_line(self):
        # No cmake on PATH: the build step cannot start.
        stderr, _ = self.run_tool(TOOL, self.key, self.bin)
        self.assertIn("release: failed: ", stderr)
        self.assertIn("cmake", stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
