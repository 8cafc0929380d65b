#!/usr/bin/python3
"""scripts/demo starts on any graphical desktop, X11 or Wayland, and on none refuses.

The script runs from a copy of itself in a scratch tree, with stand-ins on
PATH: dpkg-query reports every package installed, and cmake only says that it
was reached. Reaching cmake means the script accepted the session.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REACHED = "stand-in cmake reached"


def _executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU)


class DemoSession(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="velquor-demo-")
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "demo"), os.path.join(self.tree, "scripts", "demo"))
        self.bin = os.path.join(self.tree, "bin")
        os.makedirs(self.bin)
        _executable(os.path.join(self.bin, "dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n")
        _executable(os.path.join(self.bin, "cmake"), f"#!/bin/sh\necho '{REACHED}'\nexit 3\n")

    def run_demo(self, **session):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(session)
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        return subprocess.run(["bash", os.path.join(self.tree, "scripts", "demo")], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_sessions(self):
        cases = [
            ("X11", {"DISPLAY": ":99"}, True),
            ("Wayland without an X display", {"WAYLAND_DISPLAY": "wayland-0"}, True),
            ("Wayland with XWayland", {"DISPLAY": ":0", "WAYLAND_DISPLAY": "wayland-0"}, True),
            ("no graphical session", {}, False),
        ]
        for name, session, starts in cases:
            with self.subTest(session=name):
                done = self.run_demo(**session)
                if starts:
                    self.assertIn(REACHED, done.stdout, done.stderr)
                    self.assertEqual(done.returncode, 3, done.stderr)
                else:
                    self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                    self.assertNotIn(REACHED, done.stdout)
                    self.assertIn("needs a graphical desktop", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
