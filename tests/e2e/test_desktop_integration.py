"""The shell as part of the desktop: tray item, later launches, links, shortcuts.

Everything here goes through the desktop's own channels: the tray through its
D-Bus interfaces as a panel reads and clicks it, later launches as the same
binary started again, links through the installed desktop entry and `gio open`,
and shortcuts as keys typed on the display.
"""

import os
import subprocess
import tempfile
import time
import unittest

from gi.repository import GLib

from harness import desktop
from harness.bus import SessionBus
from harness.case import ShellTestCase, environment
from harness.shell import BANNER, MAIN_TITLE, popout_title, private_env
from harness.tray import WATCHER_NAME, TrayItem, Watcher, wait_registration
from harness.wait import SCALE, wait_until

APP_ID = "ai.velquor.desktop"
CLOSE_NOTICE = "Velquor is still running"
FATAL_PREFIX = "error while running Velquor Desktop: "
# How long to keep watching for something that must not happen. Absence can
# only be judged after some time; a slow machine gets more of it.
SETTLE = 1.5


def settle():
    time.sleep(SETTLE * SCALE)


class DesktopCase(ShellTestCase):
    """A shell whose test bus has a tray watcher from the start."""

    def start_bus_services(self):
        self.watcher = Watcher(self.bus.address).start()
        self.addCleanup(self.watcher.stop)

    def setUp(self):
        super().setUp()
        self.registration = wait_registration(self.watcher, self.shell.proc.pid, self.bus)
        self.tray = TrayItem(self.bus, self.registration.sender)

    def close_main(self):
        """Closes main to the tray and waits until the window is gone from the screen."""
        self.shell.close_window(self.main_window)
        self.shell.wait_hidden(self.main_window)
        self.assertTrue(self.shell.alive())

    def wait_main_in_front(self):
        self.shell.wait_window(MAIN_TITLE)
        self.shell.wait_active(self.main_window)

    def calls_since(self, mark):
        """Site-function calls after mark, in the order each page made them."""
        calls = sorted((r for r in self.site.records("call") if r["seq"] > mark),
                       key=lambda r: (r["page"], r.get("sent", 0)))
        return [(r["fn"], r["args"]) for r in calls]

    def assert_main_hidden(self):
        window = self.shell.x.window(self.main_window.id)
        self.assertFalse(window is not None and window.viewable, "main came forward")


class TrayItemOverDBus(DesktopCase):
    def test_item_registers_by_unique_name_and_describes_itself(self):
        # The item registers under the shell's own connection, exactly once.
        self.assertTrue(self.registration.service.startswith(":"), self.registration)
        self.assertEqual(self.registration.service, self.registration.sender)
        self.assertEqual(self.registration.sender,
                         self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetNameOwner",
                                       _s(APP_ID), "(s)")[0])

        props = self.tray.properties()
        for name, expected in [("Id", "velquor-tray"),
                               ("Title", "Velquor"),
                               ("ItemIsMenu", False)]:
            with self.subTest(property=name):
                self.assertEqual(props.get(name), expected)
        self.assertEqual(props["ToolTip"][2], "Velquor — Markets Terminal")
        self.assertTrue(props["Menu"].startswith("/") and props["Menu"] != "/", props["Menu"])
        pixmaps = [(w, h, len(data)) for w, h, data in props["IconPixmap"]]
        self.assertEqual(pixmaps, [(16, 16, 16 * 16 * 4)])

        rows = self.tray.menu()
        self.assertEqual([(row.kind, row.label) for row in rows],
                         [("standard", "Open Velquor"), ("standard", "Market Scanners"),
                          ("standard", "Live News"), ("separator", ""),
                          ("standard", "Quit Velquor")])
        self.assertTrue(all(row.enabled and row.visible for row in rows), rows)

        settle()
        self.assertEqual(len(self.watcher.registrations()), 1, self.watcher.registrations())

    def test_windows_carry_the_tray_items_image_as_their_icon(self):
        # The same image, pixel for pixel, in the property window managers
        # read; no icon pixmap beside it.
        ((width, height, data),) = self.tray.properties()["IconPixmap"]
        argb = bytes(data)
        expected = [width, height] + [int.from_bytes(argb[i:i + 4], "big")
                                      for i in range(0, len(argb), 4)]
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL").ok, True)
        chart = self.shell.wait_window(popout_title("AAPL"))
        for window in (self.main_window, chart):
            with self.subTest(window=window.title):
                self.assertEqual(self.shell.x.icon(window.id), (expected, False))

    def test_left_click_brings_a_minimised_main_back_from_the_tray(self):
        wm = desktop.WindowManagerView(self.env.display.name)
        self.addCleanup(wm.close)
        wm.minimise(self.main_window.id)
        wm.wait_minimised(self.main_window.id)
        # Minimised windows are unmapped already, so the close notice is the
        # sign that the shell took the close and hid main.
        self.shell.close_window(self.main_window)
        wait_until(lambda: any(n.summary == CLOSE_NOTICE for n in self.notify.notifications()),
                   "the close-to-tray notice")
        self.shell.wait_window(MAIN_TITLE, viewable=False)

        self.tray.activate(0, 0)
        self.wait_main_in_front()
        wm.wait_minimised(self.main_window.id, minimised=False)

    def test_menu_rows_bring_main_back_and_reach_the_page(self):
        for label, call in [("Market Scanners", ("go", ["scanner"])),
                            ("Live News", ("go", ["news"])),
                            ("Open Velquor", None)]:
            with self.subTest(row=label):
                self.close_main()
                mark = self.site.mark()
                self.tray.click(label)
                self.wait_main_in_front()
                if call:
                    received = self.site.wait_call(*call, since=mark)
                    self.assertEqual(received["page"], self.main.id)
                settle()
                self.assertEqual(self.calls_since(mark), [call] if call else [])

        # A site without go(): the rows navigate main to the plain section pages.
        plain_url = self.url("/dashboard?desktop=1&nofn=1")
        for label, section in [("Market Scanners", "/scanner"), ("Live News", "/news")]:
            with self.subTest(row=label, page="without go"):
                mark = self.site.mark()
                self.main.navigate(plain_url)
                self.main = self.site.wait_page(plain_url, since=mark)
                self.close_main()
                self.tray.click(label)
                self.wait_main_in_front()
                self.main = self.site.wait_page(self.url(section), since=mark)
                self.assertTrue(self.main.top)

    def test_quit_ends_the_shell_with_status_zero_even_with_every_window_hidden(self):
        self.close_main()
        self.tray.click("Quit Velquor")
        status = wait_until(lambda: self.shell.proc.poll() is not None and (self.shell.proc.returncode,),
                            "the shell to exit", timeout=60)
        self.assertEqual(status, (0,), self.shell.stderr())
        self.assertFalse(self.bus.has_owner(APP_ID))


class TrayWithoutWatcherAtStart(ShellTestCase):
    def test_item_waits_exported_and_registers_once_a_watcher_appears(self):
        self.assertFalse(self.bus.has_owner(WATCHER_NAME))
        self.assertTrue(self.shell.alive())
        owner = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetNameOwner", _s(APP_ID), "(s)")[0]
        # The item is on the bus already, waiting for someone to register with.
        self.assertEqual(TrayItem(self.bus, owner).properties().get("Id"), "velquor-tray")

        watcher = Watcher(self.bus.address).start()
        self.addCleanup(watcher.stop)
        registration = wait_registration(watcher, self.shell.proc.pid, self.bus)
        self.assertEqual((registration.sender, registration.service), (owner, owner))
        settle()
        self.assertEqual(len(watcher.registrations()), 1, watcher.registrations())
        self.assertTrue(self.shell.alive())


class LaterLaunches(DesktopCase):
    """The same binary started again hands over to the running shell and ends."""

    def launch_again(self, *args, env=None):
        result = desktop.later_launch(self.env.binary, env or self.shell.env, args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_made_nothing(result)
        return result

    def assert_made_nothing(self, result):
        self.assertEqual(result.windows, [])
        self.assertNotIn(FATAL_PREFIX, result.stderr)
        self.assertEqual(self.shell.log().count(BANNER), 1)
        self.assertEqual(self.watcher.registrations(), [self.registration])
        self.assertTrue(self.shell.alive())

    def wait_count_line(self, count, occurrences=1):
        line = f"second launch: {count} velquor links"
        wait_until(lambda: self.shell.log().count(line) >= occurrences, f"{occurrences}× {line!r}")

    def test_launch_without_arguments_brings_main_back(self):
        self.close_main()
        mark = self.site.mark()
        self.launch_again()
        self.wait_count_line(0)
        self.wait_main_in_front()
        settle()
        self.assertEqual(self.calls_since(mark), [])

    def test_each_link_of_a_later_launch_acts_once_in_order(self):
        lines_seen = {}
        for args, calls in [
            (["velquor://quote/AAPL", "velquor://news"],
             [("openSym", ["AAPL"]), ("mxNav", ["/news"])]),
            (["velquor://quote/AAPL"], [("openSym", ["AAPL"])]),
            # A launch with other arguments than links hands over only its links.
            (["--verbose", "https://www.velquor.ai/news", "velquor://NEWS/"],
             [("mxNav", ["/news"])]),
        ]:
            with self.subTest(args=args):
                self.close_main()
                mark = self.site.mark()
                self.launch_again(*args)
                count = sum(a.lower().startswith("velquor:") for a in args)
                lines_seen[count] = lines_seen.get(count, 0) + 1
                self.wait_count_line(count, lines_seen[count])
                self.wait_main_in_front()
                self.site.wait_call(*calls[-1], since=mark)
                settle()
                self.assertEqual(self.calls_since(mark), calls)

    def test_link_opened_by_the_desktop_reaches_the_running_shell(self):
        # The packaged entry in the user's data directory, as an install there
        # leaves it; no system directory may offer another handler.
        desktop.install_desktop_entry(self.env.source_dir, self.shell.env["XDG_DATA_HOME"],
                                      self.env.binary)
        empty = tempfile.mkdtemp(prefix="xdg-data-dirs-", dir=self.workdir)
        gio_env = dict(self.shell.env, XDG_DATA_DIRS=empty)
        handler = subprocess.run(["gio", "mime", desktop.SCHEME_TYPE], env=gio_env,
                                 capture_output=True, text=True, timeout=60 * SCALE)
        self.assertIn(f"{APP_ID}.desktop", handler.stdout, handler.stderr)

        self.close_main()
        mark = self.site.mark()
        # gio leaves the launched program running on its own; its output goes
        # to a file so that nothing here waits for the program's pipes.
        with open(os.path.join(self.workdir, "gio-open.log"), "wb") as log:
            opened = subprocess.run(["gio", "open", "velquor://quote/AAPL"], env=gio_env,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    timeout=60 * SCALE)
        self.assertEqual(opened.returncode, 0)
        self.wait_count_line(1)
        self.wait_main_in_front()
        self.site.wait_call("openSym", ["AAPL"], since=mark)
        settle()
        self.assertEqual(self.calls_since(mark), [("openSym", ["AAPL"])])
        self.assertEqual(self.shell.log().count(BANNER), 1)
        self.assertEqual(self.watcher.registrations(), [self.registration])


class GlobalShortcuts(DesktopCase):
    def tearDown(self):
        desktop.num_lock_off(self.env.display.name)

    def press(self, combination):
        desktop.press(self.env.display.name, combination)

    def test_control_k_brings_main_back_with_the_symbol_field_focused(self):
        self.close_main()
        self.press("ctrl+k")
        self.wait_main_in_front()
        focus = wait_until(lambda: (lambda a: a.value if a.ok and a.value["id"] == "sym" else None)(
            self.site.instruct(self.main, {"op": "run", "source": _FOCUS_JS})),
            "the symbol field to have the focus")
        self.assertEqual(focus, {"id": "sym", "readonly": False, "start": 0, "end": 4})

    def test_workspace_shortcut_reaches_a_hidden_main_and_leaves_it_hidden(self):
        self.close_main()
        mark = self.site.mark()
        self.press("ctrl+alt+2")
        received = self.site.wait_call("wsOpenIdx", [1], since=mark)
        self.assertEqual(received["page"], self.main.id)
        settle()
        self.assert_main_hidden()
        self.assertEqual(self.calls_since(mark), [("wsOpenIdx", [1])])

    def test_combinations_that_are_not_the_shells_do_nothing(self):
        # Each combination is followed by a shortcut of the shell's, so the
        # shell has surely seen the first by the time the second has acted.
        self.close_main()
        for combination in ["ctrl+alt+KP_End",   # keypad 1, Num Lock off
                            "ctrl+alt+KP_1",     # keypad 1, Num Lock on
                            "ctrl+shift+k",
                            "ctrl+alt+shift+3"]:
            with self.subTest(combination=combination):
                mark = self.site.mark()
                self.press(combination)
                self.press("ctrl+alt+4")
                self.site.wait_call("wsOpenIdx", [3], since=mark)
                settle()
                self.assertEqual(self.calls_since(mark), [("wsOpenIdx", [3])])
                self.assert_main_hidden()


class ShortcutTakenByAnotherProgram(unittest.TestCase):
    def test_start_fails_with_status_101_before_making_anything(self):
        env = environment()
        if not env.binary or not os.access(env.binary, os.X_OK):
            self.skipTest("VELQUOR_E2E_BINARY does not name a built velquor executable")
        workdir = tempfile.mkdtemp(prefix="shortcut-taken-", dir=env.root)
        bus = SessionBus(workdir).start()
        self.addCleanup(bus.stop)
        watcher = Watcher(bus.address).start()
        self.addCleanup(watcher.stop)
        grabber = desktop.KeyGrabber(env.display.name, "2", desktop.CONTROL_ALT, workdir).start()
        self.addCleanup(grabber.stop)

        shell_env = private_env(workdir, env.display.name, bus.address)
        result = desktop.later_launch(env.binary, shell_env)

        self.assertEqual(result.returncode, 101, result.stderr)
        fatal = [line for line in result.stderr.splitlines() if line.startswith(FATAL_PREFIX)]
        self.assertEqual(len(fatal), 1, result.stderr)
        self.assertEqual(result.windows, [])
        self.assertEqual(watcher.registrations(), [])
        log = os.path.join(shell_env["TMPDIR"], "velquor-debug.log")
        self.assertFalse(os.path.exists(log) and BANNER in open(log, encoding="utf-8").read())
        self.assertFalse(bus.has_owner(APP_ID))


# Where the focus is in the page, and what of the symbol field is selected.
_FOCUS_JS = """
const e = document.activeElement;
return { id: e ? e.id : null, readonly: e ? e.hasAttribute('readonly') : null,
         start: e ? e.selectionStart : null, end: e ? e.selectionEnd : null };
"""


def _s(text):
    return GLib.Variant("(s)", (text,))


if __name__ == "__main__":
    unittest.main()
