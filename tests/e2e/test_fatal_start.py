"""A build whose site origin does not parse must stop at start, cleanly."""

import os
import subprocess
import tempfile
import time
import unittest

from harness import x11
from harness.bus import SessionBus
from harness.case import environment
from harness.shell import private_env
from harness.wait import SCALE

BAD_ORIGIN = "notaurl"


def bad_origin_binary(source_dir):
    """The velquor executable of a build configured with an unparsable origin.

    It lives in a build directory of its own, kept between runs so that only
    the first run pays for the compile. VELQUOR_E2E_BAD_ORIGIN_BINARY names a
    ready one instead.
    """
    ready = os.environ.get("VELQUOR_E2E_BAD_ORIGIN_BINARY")
    if ready:
        return ready
    build = os.environ.get("VELQUOR_E2E_BAD_ORIGIN_BUILD_DIR",
                           os.path.join(tempfile.gettempdir(), "velquor-e2e-bad-origin"))
    cmake = os.environ.get("VELQUOR_E2E_CMAKE", "cmake")
    subprocess.run([cmake, "-S", source_dir, "-B", build, f"-DVELQUOR_SITE_ORIGIN={BAD_ORIGIN}",
                    "-DVELQUOR_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cmake, "--build", build, "--target", "velquor", "-j2"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "src", "platform", "gtk", "velquor")


class FatalStart(unittest.TestCase):
    def test_unparsable_site_origin_exits_101_before_any_window(self):
        env = environment()
        binary = bad_origin_binary(env.source_dir)
        workdir = tempfile.mkdtemp(prefix="fatal-start-", dir=env.root)
        bus = SessionBus(workdir).start()
        self.addCleanup(bus.stop)
        shell_env = private_env(workdir, env.display.name, bus.address)
        screen = x11.Screen(env.display.name)
        self.addCleanup(screen.close)

        proc = subprocess.Popen([binary], env=shell_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        seen_windows = []
        deadline = time.monotonic() + 60 * SCALE
        while proc.poll() is None and time.monotonic() < deadline:
            seen_windows += screen.windows_of(proc.pid)
            time.sleep(0.05)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
            self.fail("the shell kept running with an unparsable site origin")
        stdout, stderr = proc.communicate()

        self.assertEqual(proc.returncode, 101, stderr.decode(errors="replace"))
        lines = [line for line in stderr.decode(errors="replace").splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, f"expected one line on stderr, got {lines!r}")
        self.assertEqual(seen_windows, [])
        # The start-up hook never ran, so no banner reached the debug log.
        log = os.path.join(shell_env["TMPDIR"], "velquor-debug.log")
        self.assertFalse(os.path.exists(log) and "booted" in open(log, encoding="utf-8").read())


if __name__ == "__main__":
    unittest.main()
