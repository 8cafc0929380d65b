"""Pieces for tests that break the shell's environment on purpose.

ShellTestCase gives every test the same healthy desktop. Fault tests need to
leave parts out (the notification service, the session bus), point them
somewhere unusable (the temporary directory) or take them away while the
shell runs (the tray watcher, the display), so they assemble their own run
from these pieces. Everything started here is stopped by the test's cleanups,
by the process ids recorded at start.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from . import processes
from .bus import NotificationServer, SessionBus
from .case import environment
from .shell import MAIN_TITLE, Shell
from .wait import SCALE, wait_until

from .tray import ITEM_IFACE, ITEM_PATH, WATCHER_NAME, WATCHER_PATH

APP_ID = "ai.velquor.desktop"
FATAL_PREFIX = "error while running Velquor Desktop: "
_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher_template.py")


class TrayWatcher:
    """org.kde.StatusNotifierWatcher on a test bus, recording registrations.

    Unlike tray.Watcher, which serves from a thread of the test, this one is
    a process of its own, so a test can kill it and start another: the
    watcher vanishing and coming back is the fault under test.
    """

    def __init__(self, bus, name="watcher"):
        self.bus = bus
        self.name = name
        self._proc = None

    def start(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        self._proc = processes.spawn(["/usr/bin/python3", "-m", "dbusmock", "--template", _TEMPLATE],
                                     env=env, log=os.path.join(self.bus.workdir, f"{self.name}.log"))
        wait_until(lambda: self.owner() is not None, "the tray watcher on the bus")
        return self

    def owner(self):
        """The unique name that owns the watcher name, or None."""
        if not self.bus.has_owner(WATCHER_NAME):
            return None
        return self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetNameOwner",
                             _variant("(s)", (WATCHER_NAME,)), "(s)")[0]

    def registered_items(self):
        """The argument of every RegisterStatusNotifierItem call this watcher took."""
        calls = self.bus.call(WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Mock",
                              "GetCalls", None, "(a(tsav))")[0]
        return [args[0] for _stamp, method, args in calls
                if method == "RegisterStatusNotifierItem"]

    @property
    def pid(self):
        return self._proc.pid

    def stop(self):
        processes.stop(self._proc)


def _variant(signature, value):
    from gi.repository import GLib
    return GLib.Variant(signature, value)


class FaultCase(unittest.TestCase):
    """Base of fault tests: the shared display and site, and nothing else yet."""

    def setUp(self):
        env = environment()
        if not env.binary or not os.access(env.binary, os.X_OK):
            self.skipTest("VELQUOR_E2E_BINARY does not name a built velquor executable")
        self.env = env
        self.site = env.site
        self.site.reset()
        self.workdir = tempfile.mkdtemp(prefix=self.id().rsplit(".", 1)[-1] + "-", dir=env.root)
        self._evidence = []
        self.addCleanup(self._keep_evidence_on_failure)

    def url(self, path):
        return self.site.origin + path

    # --- pieces ----------------------------------------------------------

    def start_bus(self, workdir=None):
        bus = SessionBus(workdir or self.workdir).start()
        self.addCleanup(bus.stop)
        return bus

    def start_notifications(self, bus, capabilities=None):
        server = (NotificationServer(bus, capabilities) if capabilities
                  else NotificationServer(bus)).start()
        self.addCleanup(server.stop)
        return server

    def start_watcher(self, bus, name="watcher"):
        watcher = TrayWatcher(bus, name).start()
        self.addCleanup(watcher.stop)
        return watcher

    def make_shell(self, bus_address, display=None, workdir=None, **env_changes):
        """A shell not yet started; env_changes override its environment."""
        shell = Shell(self.env.binary, display or self.env.display.name, bus_address,
                      workdir or self.workdir)
        shell.env.update(env_changes)
        self.addCleanup(self._stop_shell, shell)
        self._evidence.append(shell)
        return shell

    def start_shell(self, bus_address, **kwargs):
        """Starts a shell and waits for its main page; returns (shell, main page)."""
        shell = self.make_shell(bus_address, **kwargs)
        mark = self.site.mark()
        shell.start()
        main = self.site.wait_page(self.url("/dashboard?desktop=1"), since=mark, timeout=120)
        shell.wait_window(MAIN_TITLE, timeout=60)
        return shell, main

    def run_launch(self, env, args=(), timeout=60):
        """Runs the binary to its end and returns (status, stderr text).

        A launch still running after the generous deadline is killed and the
        test fails: every fault must end in a result, never a hang.
        """
        proc = subprocess.Popen([self.env.binary, *args], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
        try:
            _out, err = proc.communicate(timeout=timeout * SCALE)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            self.fail(f"{[self.env.binary, *args]} still ran after {timeout * SCALE:.0f} s")
        return proc.returncode, err.decode(errors="replace")

    @staticmethod
    def _stop_shell(shell):
        try:
            shell.stop()
        except Exception:  # its display may be gone on purpose
            processes.stop(shell.proc)

    def _keep_evidence_on_failure(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result is None or any(
            getattr(test, "test_case", test) is self
            for test, _ in list(result.errors) + list(result.failures))
        if not failed:
            return
        target = os.path.join(self.env.artifacts, self.id())
        os.makedirs(target, exist_ok=True)
        for index, shell in enumerate(self._evidence):
            for path in (shell.log_path, shell.stderr_path):
                if os.path.isfile(path):
                    shutil.copy(path, os.path.join(target, f"{index}-{os.path.basename(path)}"))
        with open(os.path.join(target, "records.txt"), "w", encoding="utf-8") as f:
            for record in self.site.records():
                f.write(f"{record}\n")
        print(f"\n[e2e] evidence of {self.id()} kept in {target}")


__all__ = ["APP_ID", "FATAL_PREFIX", "FaultCase", "ITEM_IFACE", "ITEM_PATH", "TrayWatcher"]
