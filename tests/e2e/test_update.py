"""The self-update prompt: with a newer signed release on the service (release B made by
tools/release, see make_update_releases.py), the shell asks about 20 s after its start; Escape
("Later") leaves the release alone and the shell keeps running. "Install now" and what follows
are tested with installed releases in test_linux_update.py."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SKIP = harness.shell_skip_reason()
PROMPT_TIMEOUT = 60  # the first check runs 20 s after the start
RELEASES = os.environ.get("ZUNRI_E2E_RELEASES", "")
PROMPT_TITLE = "Zunri update"


def release_requests(standin):
    return [r for r in standin.requests() if r["path"].startswith("/desktop/releases/")]


class Update(unittest.TestCase):
    def setUp(self):
        if SKIP:
            self.skipTest(SKIP)
        if not RELEASES or not os.path.exists(os.path.join(RELEASES, "b", "latest.json")):
            self.skipTest("the releases were not made (e2e_make_update_releases)")
        self.session = harness.Session(wm=True)
        self.ok = False
        try:
            self.standin = self.session.start_standin()
            status, body = self.standin.request("POST", "/__test__/update",
                                                {"release_dir": os.path.join(RELEASES, "b")})
            self.assertEqual(status, 200, body)
            # Staged releases go to the session's folder, removed with it.
            self.shell = self.session.shell({"TMPDIR": self.session.dir})
            self.started = time.monotonic()
            self.shell.start()
            self.main = self.shell.main_window()
        except BaseException:
            print(self.session.logs())
            self.session.close()
            raise

    def tearDown(self):
        if not self.ok:
            print(self.session.logs())
        self.session.close()

    def answer_prompt(self, key):
        """Waits for the update prompt, gives it the focus and presses key."""
        prompt = self.shell.window(PROMPT_TITLE, timeout=PROMPT_TIMEOUT)
        print(f"the prompt appeared {time.monotonic() - self.started:.1f} s after the start")
        self.session.display.press_in(prompt, key)
        return prompt

    def test_escape_leaves_the_release_alone_and_keeps_running(self):
        display = self.session.display
        prompt = self.answer_prompt("Escape")
        harness.wait_until(lambda: prompt not in display.windows(pid=self.shell.pid), 20, "the prompt to close")
        time.sleep(3)
        self.assertTrue(self.shell.process.running(), self.shell.process.output())
        self.assertTrue(display.viewable(self.main))
        self.assertTrue(any(r["path"] == "/desktop/latest.json" for r in self.standin.requests()))
        self.assertEqual(release_requests(self.standin), [])
        self.assertEqual(self.standin.get_json("/__test__/update")["downloads"], 0)
        self.ok = True


if __name__ == "__main__":
    unittest.main(verbosity=2)
