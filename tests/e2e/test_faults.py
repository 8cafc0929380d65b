"""Faults of the shell's environment end in the documented behaviour, never a hang.

Every wait here has a generous deadline; a shell that hangs or spins instead
of carrying on (or ending with its message) fails the test at that deadline.
"""

import os
import signal
import socket
import unittest

from harness import procfs
from harness.bus import WITH_ACTIONS
from harness.display import Display
from harness.faults import APP_ID, FATAL_PREFIX, ITEM_IFACE, ITEM_PATH, FaultCase
from harness.shell import BANNER, MAIN_TITLE, popout_title, private_env
from harness.site import Answer
from harness.wait import wait_until

NULL = Answer(ok=True, value=None)
FALLBACK_LINE = "mx_toast: winrt failed, plugin fallback"
NO_ANSWER = FATAL_PREFIX + "the running instance did not answer"


class EnvironmentFaults(FaultCase):
    def assert_serves_the_site(self, shell, main, sym):
        self.assertEqual(main.invoke("open_chart", sym=sym), NULL)
        self.site.wait_page(self.url(f"/quote/{sym}?desktop=1&chartonly=1"))
        shell.wait_window(popout_title(sym))
        self.assertTrue(shell.alive(), shell.stderr())

    def test_unusable_debug_log_directory_loses_the_log_lines_silently(self):
        regular_file = os.path.join(self.workdir, "not-a-directory")
        with open(regular_file, "w", encoding="utf-8") as f:
            f.write("keep\n")
        rows = [
            ("missing directory", os.path.join(self.workdir, "no", "such", "dir")),
            ("a regular file", regular_file),
            ("read-only file system", "/proc"),
        ]
        bus = self.start_bus()
        self.start_notifications(bus)
        for number, (name, tmpdir) in enumerate(rows, start=1):
            with self.subTest(tmpdir=name):
                run_dir = os.path.join(self.workdir, f"run-{number}")
                os.makedirs(run_dir)
                shell, main = self.start_shell(bus.address, workdir=run_dir, TMPDIR=tmpdir)
                self.assertEqual(shell.env["TMPDIR"], tmpdir)
                # The shell runs normally: pages, bridge, pool, close to tray.
                self.assert_serves_the_site(shell, main, "AAPL")
                self.assertEqual(main.invoke("list_charts"), Answer(ok=True, value=["AAPL"]))
                # Its log went nowhere, and it did not complain about it.
                self.assertFalse(os.path.exists(os.path.join(tmpdir, "velquor-debug.log")))
                self.assertNotIn("velquor-debug.log", shell.stderr())
                self.assertEqual(open(regular_file, encoding="utf-8").read(), "keep\n")
                self._stop_shell(shell)
                # The bus is shared by the rows, so the next shell must be primary.
                wait_until(lambda: not bus.has_owner(APP_ID), "the application id to be free")

    def test_alerts_without_a_working_notification_service(self):
        # absent: nothing owns the name. frozen: a server that never answers.
        for case in ("absent", "frozen"):
            with self.subTest(service=case):
                run_dir = os.path.join(self.workdir, case)
                os.makedirs(run_dir)
                bus = self.start_bus(run_dir)
                if case == "frozen":
                    server = self.start_notifications(bus, WITH_ACTIONS)
                    os.kill(server._proc.pid, signal.SIGSTOP)
                    self.addCleanup(os.kill, server._proc.pid, signal.SIGCONT)
                shell, main = self.start_shell(bus.address, workdir=run_dir)

                self.assertEqual(main.invoke("mx_toast", title="AAPL above 200", body="Crossed",
                                             url="/scanner"), NULL)
                shell.wait_log(FALLBACK_LINE)
                # Closing main would show a plain notice; it is lost, main hides.
                window = shell.wait_window(MAIN_TITLE)
                shell.close_window(window)
                shell.wait_hidden(window)
                self.assertTrue(shell.alive(), shell.stderr())
                self.assertEqual(shell.log().count(FALLBACK_LINE), 1)
                self.assert_serves_the_site(shell, main, "MSFT")
                # The next row's shell needs the display's shortcuts free.
                self._stop_shell(shell)

    def test_tray_item_registers_again_when_the_watcher_restarts_and_survives_its_loss(self):
        bus = self.start_bus()
        self.start_notifications(bus)
        first = self.start_watcher(bus, "watcher-1")
        shell, main = self.start_shell(bus.address)

        # The item registers under the unique name that holds the application id.
        owner = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", _string(APP_ID), "(s)")[0]
        wait_until(lambda: first.registered_items() == [owner], "the first registration")

        def item_id():
            return bus.call(owner, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                            _strings(ITEM_IFACE, "Id"), "(v)")[0]

        # The watcher vanishes: the shell carries on, its item stays exported.
        first.stop()
        wait_until(lambda: not bus.has_owner("org.kde.StatusNotifierWatcher"),
                   "the watcher to leave the bus")
        self.assertEqual(main.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assertEqual(item_id(), "velquor-tray")

        # A watcher that comes back gets the item again.
        second = self.start_watcher(bus, "watcher-2")
        wait_until(lambda: second.registered_items() == [owner], "a registration with the new watcher")

        # A watcher that replaces the running one on the name gets it too.
        third = self.start_watcher(bus, "watcher-3")
        wait_until(lambda: third.registered_items() == [owner], "a registration with the replacement")
        self.assertEqual(second.registered_items(), [owner])

        self.assertEqual(item_id(), "velquor-tray")
        self.assert_serves_the_site(shell, main, "AAPL")
        self.assertNotIn("CRITICAL", shell.stderr())

    def test_later_launch_gives_up_on_a_running_shell_that_does_not_answer(self):
        bus = self.start_bus()
        self.start_notifications(bus)
        shell, main = self.start_shell(bus.address)
        later_env = private_env(os.path.join(self.workdir, "later"), self.env.display.name,
                                bus.address)

        # While the shell answers, a later launch hands over and ends with 0.
        status, stderr = self.run_launch(later_env)
        self.assertEqual(status, 0, stderr)

        # A stopped shell still holds the name but answers nothing.
        os.kill(shell.proc.pid, signal.SIGSTOP)
        self.addCleanup(_resume, shell.proc.pid)
        status, stderr = self.run_launch(later_env)
        self.assertNotEqual(status, 0, stderr)
        lines = [line for line in stderr.splitlines() if line.strip()]
        self.assertIn(NO_ANSWER, lines)

        # Resumed, the running shell is none the worse.
        os.kill(shell.proc.pid, signal.SIGCONT)
        self.assertTrue(shell.alive())
        self.assertEqual(main.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assert_serves_the_site(shell, main, "AAPL")

    def test_no_usable_session_bus_is_a_fatal_start(self):
        stale = os.path.join(self.workdir, "stale-bus-socket")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(stale)
        listener.close()  # the socket file stays, nobody listens
        rows = [
            ("missing socket", "unix:path=" + os.path.join(self.workdir, "no-such-socket")),
            ("stale socket", "unix:path=" + stale),
            ("not an address", "nonsense"),
        ]
        for number, (name, address) in enumerate(rows, start=1):
            with self.subTest(bus=name):
                env = private_env(os.path.join(self.workdir, f"run-{number}"),
                                  self.env.display.name, address)
                status, stderr = self.run_launch(env)
                lines = [line for line in stderr.splitlines() if line.strip()]
                self.assertEqual(status, 101, stderr)
                self.assertEqual(len([l for l in lines if l.startswith(FATAL_PREFIX)]), 1, lines)
                log = os.path.join(env["TMPDIR"], "velquor-debug.log")
                self.assertFalse(os.path.exists(log) and BANNER in open(log, encoding="utf-8").read())

    def test_shell_ends_when_its_display_goes_away(self):
        display = Display(os.path.join(self.workdir)).start()
        self.addCleanup(display.stop)
        bus = self.start_bus()
        self.start_notifications(bus)
        shell, main = self.start_shell(bus.address, display=display.name)
        self.assert_serves_the_site(shell, main, "AAPL")
        helpers = procfs.descendants(shell.proc.pid)

        xvfb = display._xvfb
        os.kill(xvfb.pid, signal.SIGKILL)
        xvfb.wait()
        wait_until(lambda: not shell.alive(), "the shell to end without its display", timeout=60)
        # Its web and network processes do not linger either.
        wait_until(lambda: not any(procfs.alive(pid) for pid in helpers),
                   "the shell's helper processes to end", timeout=60)


def _string(value):
    from gi.repository import GLib
    return GLib.Variant("(s)", (value,))


def _strings(first, second):
    from gi.repository import GLib
    return GLib.Variant("(ss)", (first, second))


def _resume(pid):
    try:
        os.kill(pid, signal.SIGCONT)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    unittest.main()
