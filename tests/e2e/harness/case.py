"""The environment shared by the whole run, and the base class of the tests.

The display, the window manager and the fixture site are started once per run.
Every test then gets a fresh D-Bus session, notification server and shell, so
the pool, the close-notice flag and the notifications start from nothing.
"""

import atexit
import os
import shutil
import tempfile
import unittest

from .bus import WITH_ACTIONS, NotificationServer, SessionBus
from .display import Display
from .shell import MAIN_TITLE, Shell
from .site import Site

DEFAULT_PORT = 18765


class Environment:
    def __init__(self):
        self.binary = os.environ.get("VELQUOR_E2E_BINARY")
        self.port = int(os.environ.get("VELQUOR_E2E_PORT", DEFAULT_PORT))
        self.source_dir = os.environ.get(
            "VELQUOR_E2E_SOURCE_DIR",
            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..")))
        self.artifacts = os.environ.get("VELQUOR_E2E_ARTIFACTS",
                                        os.path.join(tempfile.gettempdir(), "velquor-e2e-artifacts"))
        self.root = tempfile.mkdtemp(prefix="velquor-e2e-")
        self.display = Display(self.root).start()
        try:
            self.site = Site(self.port).start()
        except Exception:
            self.display.stop()
            raise

    def stop(self):
        self.site.stop()
        self.display.stop()
        shutil.rmtree(self.root, ignore_errors=True)


_environment = None


def environment():
    global _environment
    if _environment is None:
        _environment = Environment()
        atexit.register(_environment.stop)
    return _environment


class ShellTestCase(unittest.TestCase):
    """Starts a shell whose main page has loaded; keeps evidence when a test fails."""

    # Capabilities the notification server announces for this class's tests.
    notification_capabilities = WITH_ACTIONS
    # False: the fixture site's port is closed when the shell starts (reopen
    # it with self.site.come_up()), and setUp does not wait for the dashboard.
    site_up_at_start = True
    # True: the shell runs in a Wayland session on the run's weston
    # (harness/wayland.py); main_window is then None, since its windows are
    # no X windows.
    wayland = False
    # More of the shell's environment for this class's tests.
    shell_env = {}
    # Markup put at the end of the body of the fixture pages at these paths
    # before the shell starts (site.add_to_page).
    page_markup = {}

    def setUp(self):
        env = environment()
        if not env.binary or not os.access(env.binary, os.X_OK):
            self.skipTest("VELQUOR_E2E_BINARY does not name a built velquor executable")
        self.env = env
        self.site = env.site
        self.site.reset()
        for path, markup in self.page_markup.items():
            self.site.add_to_page(path, markup)
        self.workdir = tempfile.mkdtemp(prefix=self.id().rsplit(".", 1)[-1] + "-", dir=env.root)

        self.bus = SessionBus(self.workdir).start()
        self.addCleanup(self.bus.stop)
        self.notify = NotificationServer(self.bus, self.notification_capabilities).start()
        self.addCleanup(self.notify.stop)
        self.start_bus_services()
        if not self.site_up_at_start:
            self.site.go_down()
            self.addCleanup(self.site.come_up)
        self.compositor = None
        if self.wayland:
            from .wayland import compositor
            self.compositor = compositor()
        self.shell = Shell(env.binary, env.display.name, self.bus.address, self.workdir,
                           self.compositor)
        self.shell.env.update(self.shell_env)
        self.shell.start()
        self.addCleanup(self.shell.stop)
        # Registered last, so it runs first: the evidence is taken while the
        # shell and its windows are still there.
        self.addCleanup(self._keep_evidence_on_failure)

        if not self.site_up_at_start:
            self.main = None
            self.main_window = self.shell.wait_window(MAIN_TITLE, timeout=60)
            return
        self.main = self.site.wait_page(self.url("/dashboard?desktop=1"), timeout=120)
        self.main_window = (None if self.wayland
                            else self.shell.wait_window(MAIN_TITLE, timeout=60))

    def start_bus_services(self):
        """Starts more services on the test bus; runs before the shell exists.

        A subclass overrides it when the shell must find a service already there
        at start, such as a tray watcher. Cleanups it adds run after the shell
        has stopped.
        """

    def url(self, path):
        return self.site.origin + path

    def _failed(self):
        # unittest resets its success flag around each cleanup, so the result's
        # lists are the reliable record; failed subtests point back via test_case.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return True  # unknown runner: keeping evidence is the safe side
        return any(getattr(test, "test_case", test) is self
                   for test, _ in list(result.errors) + list(result.failures))

    def _keep_evidence_on_failure(self):
        if not self._failed():
            return
        target = os.path.join(self.env.artifacts, self.id())
        os.makedirs(target, exist_ok=True)
        (self.compositor or self.env.display).screenshot(os.path.join(target, "screen.png"))
        for path in (self.shell.log_path, self.shell.stderr_path):
            if os.path.exists(path):
                shutil.copy(path, target)
        with open(os.path.join(target, "records.txt"), "w", encoding="utf-8") as f:
            for record in self.site.records():
                f.write(f"{record}\n")
            for note in self.notify.notifications():
                f.write(f"{note}\n")
            for window in self.shell.windows():
                f.write(f"{window}\n")
        print(f"\n[e2e] evidence of {self.id()} kept in {target}")
