"""Web processes run in the engine's sandbox, and a machine without one still works.

Where the sandbox cannot start, the shell starts all the same, says so once
on standard error, and serves the site. Two such machines are stood in for:
bubblewrap cannot make namespaces (a bwrap that always fails, found first on
PATH), and the user's runtime directory is too long for the sandbox's
sockets.
"""

import os
import stat
import tempfile
import unittest

from harness import shell as shell_module

from harness.case import ShellTestCase
from harness.shell import popout_title
from harness.site import Answer

SANDBOX_LINE = "the web-process sandbox (bubblewrap) cannot start here"


def descendants(pid):
    """The command names of every process below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm", encoding="utf-8") as f:
                name = f.read().strip()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), name))
    names, queue = [], [pid]
    while queue:
        for child, name in children.get(queue.pop(), []):
            names.append(name)
            queue.append(child)
    return names


class Sandboxed(ShellTestCase):
    def test_web_processes_run_inside_bubblewrap(self):
        self.assertEqual(self.main.invoke("open_chart", sym="SBOX"), Answer(ok=True, value=None))
        self.shell.wait_window(popout_title("SBOX"))
        below = descendants(self.shell.proc.pid)
        self.assertIn("bwrap", below)
        self.assertIn("WebKitWebProces", below)  # comm is cut at 15 characters
        self.assertNotIn(SANDBOX_LINE, self.shell.stderr())


class WithoutSandbox(ShellTestCase):
    """A bwrap that cannot make namespaces."""

    def prepare(self):
        stub_dir = tempfile.mkdtemp(prefix="vq-nobwrap-")
        stub = os.path.join(stub_dir, "bwrap")
        with open(stub, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n")
        os.chmod(stub, stat.S_IRWXU)
        saved = os.environ.get("PATH", "")
        os.environ["PATH"] = stub_dir + os.pathsep + saved
        return lambda: os.environ.__setitem__("PATH", saved)

    def setUp(self):
        undo = self.prepare()
        try:
            super().setUp()
        finally:
            undo()

    def test_the_shell_starts_unsandboxed_and_says_so_once(self):
        self.assertEqual(self.main.invoke("open_chart", sym="NOBOX"), Answer(ok=True, value=None))
        self.shell.wait_window(popout_title("NOBOX"))
        self.assertEqual(self.shell.stderr().count(SANDBOX_LINE), 1, self.shell.stderr())
        self.assertNotIn("bwrap", descendants(self.shell.proc.pid))


class WithLongRuntimeDir(WithoutSandbox):
    """A runtime directory whose socket paths would not fit in sun_path."""

    def prepare(self):
        saved = shell_module._short_runtime_dir

        def long_runtime_dir():
            path = os.path.join(saved(), "a-runtime-directory-much-longer-than-any-session-would-make" * 2)
            os.makedirs(path, mode=0o700)
            return path

        shell_module._short_runtime_dir = long_runtime_dir
        return lambda: setattr(shell_module, "_short_runtime_dir", saved)


if __name__ == "__main__":
    unittest.main()
