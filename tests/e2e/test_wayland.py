"""The shell in a Wayland session: weston, the desktop portal, activation tokens.

The shell runs with GDK's Wayland backend on weston (harness/wayland.py),
with DISPLAY still pointing at an X server as XWayland's would. Global
shortcuts go through a stand-in for the desktop's GlobalShortcuts portal on
the test bus (harness/portal.py); a press is its Activated signal. The
shell's windows are Wayland surfaces, so what a window shows and whether it
has the focus are read in its page: the page's visibility, whether its
document has the focus, and which element has it. Pointer input reaches the
windows through weston's output window on its X server.
"""

import os
import time
import unittest

from gi.repository import GLib

from harness import desktop, procfs
from harness.case import ShellTestCase
from harness.portal import GlobalShortcutsPortal
from harness.tray import TrayItem, Watcher, process_of, wait_registration
from harness.shell import BANNER
from harness.site import Answer
from harness.wait import SCALE, wait_until

NULL = Answer(ok=True, value=None)
SETTLE = 1.5
# The five shortcuts as the shell asks the portal for them.
BINDINGS = [
    ("focus-symbol-field", "Velquor: jump to the symbol field", "CTRL+k"),
    ("open-workspace-1", "Velquor: open workspace 1", "CTRL+ALT+1"),
    ("open-workspace-2", "Velquor: open workspace 2", "CTRL+ALT+2"),
    ("open-workspace-3", "Velquor: open workspace 3", "CTRL+ALT+3"),
    ("open-workspace-4", "Velquor: open workspace 4", "CTRL+ALT+4"),
]
NO_PORTAL = ("velquor: global shortcuts are off: the desktop offers no GlobalShortcuts portal "
             "(org.freedesktop.portal.GlobalShortcuts on the session bus)")
CLOSE_NOTICE = "Velquor is still running"

# What the page shows of itself: visible or hidden, whether its document has
# the keyboard focus, and where the focus is inside it.
_STATE_JS = """
const e = document.activeElement;
return { visible: document.visibilityState === 'visible', focused: document.hasFocus(),
         id: e ? e.id : null, readonly: e ? e.hasAttribute('readonly') : null,
         start: e ? e.selectionStart : null, end: e ? e.selectionEnd : null };
"""


def settle():
    time.sleep(SETTLE * SCALE)


def _parent(pid):
    with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def _comm(pid):
    with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
        return f.read().strip()


class WaylandCase(ShellTestCase):
    wayland = True

    def page_state(self, page=None):
        answer = self.site.instruct(page or self.main, {"op": "run", "source": _STATE_JS})
        self.assertTrue(answer.ok, answer)
        return answer.value

    def wait_state(self, what, **expected):
        def matches():
            state = self.page_state()
            return state if all(state[k] == v for k, v in expected.items()) else None
        return wait_until(matches, what)

    def close_main(self):
        """Closes main with its own close button, drawn by GTK on Wayland."""
        self.compositor.click(*CLOSE_BUTTON)
        self.wait_state("main to be hidden", visible=False)
        self.assertTrue(self.shell.alive())

    def calls_since(self, mark):
        calls = sorted((r for r in self.site.records("call") if r["seq"] > mark),
                       key=lambda r: (r["page"], r.get("sent", 0)))
        return [(r["fn"], r["args"]) for r in calls]

    def stderr_lines(self, text):
        return [line for line in self.shell.stderr().splitlines() if text in line]


# Main is maximised on weston's 1600-pixel-wide output, below its panel; the
# close button is the last one of GTK's title bar.
CLOSE_BUTTON = (1600 - 19, 32 + 17)


class PortalShortcuts(WaylandCase):
    """A desktop with the GlobalShortcuts portal."""

    decline = ()

    def start_bus_services(self):
        self.portal = GlobalShortcutsPortal(self.bus.address, decline=self.decline).start()
        self.addCleanup(self.portal.stop)

    def session(self):
        """The shell's portal session, once its shortcuts have been asked for."""
        wait_until(lambda: self.portal.calls("BindShortcuts"), "the shell to bind its shortcuts")
        sessions = self.portal.sessions()
        self.assertEqual(len(sessions), 1)
        return sessions[0]


class BoundThroughThePortal(PortalShortcuts):
    def test_the_five_shortcuts_are_bound_in_one_session_with_ids_texts_and_triggers(self):
        session = self.session()
        self.assertEqual(process_of(self.bus, session.sender), self.shell.proc.pid)
        created = self.portal.calls("CreateSession")
        bound = self.portal.calls("BindShortcuts")
        self.assertEqual((len(created), len(bound)), (1, 1))
        self.assertEqual(bound[0].args[0], session.path)
        self.assertEqual([(i, p.get("description"), p.get("preferred_trigger"))
                          for i, p in bound[0].args[1]], BINDINGS)
        settle()
        self.assertEqual(self.stderr_lines("global shortcuts"), [])
        self.assertEqual(len(self.portal.calls()), 2)

    def test_symbol_field_shortcut_brings_hidden_main_back_with_the_field_focused(self):
        session = self.session()
        self.close_main()
        self.portal.activate(session, "focus-symbol-field", token="portal-token-1")
        state = self.wait_state("main back with the symbol field focused",
                                visible=True, id="sym")
        self.assertEqual((state["readonly"], state["start"], state["end"]), (False, 0, 4))
        self.wait_state("main's page to have the keyboard focus", focused=True)

    def test_workspace_shortcuts_reach_a_hidden_main_and_leave_it_hidden(self):
        session = self.session()
        self.close_main()
        mark = self.site.mark()
        for index in range(4):
            self.portal.activate(session, f"open-workspace-{index + 1}")
            received = self.site.wait_call("wsOpenIdx", [index], since=mark)
            self.assertEqual(received["page"], self.main.id)
        settle()
        self.assertEqual(self.calls_since(mark), [("wsOpenIdx", [i]) for i in range(4)])
        self.assertFalse(self.page_state()["visible"], "main came forward")

    def test_releases_and_signals_of_other_sessions_do_nothing(self):
        session = self.session()
        self.close_main()
        mark = self.site.mark()
        other = type(session)(session.sender, session.path.rsplit("/", 1)[0] + "/someone_else")
        for shortcut_id, _text, _trigger in BINDINGS:
            self.portal.deactivate(session, shortcut_id)
            self.portal.activate(other, shortcut_id)
        self.portal.activate(session, "not-a-shortcut-of-the-shell")
        # A press of the shell's own comes last: when it has acted, the
        # signals before it have surely been seen.
        self.portal.activate(session, "open-workspace-4")
        self.site.wait_call("wsOpenIdx", [3], since=mark)
        settle()
        self.assertEqual(self.calls_since(mark), [("wsOpenIdx", [3])])
        self.assertFalse(self.page_state()["visible"], "main came forward")


class DeclinedBinding(PortalShortcuts):
    decline = ("open-workspace-3",)

    def test_the_shell_runs_says_which_shortcut_is_missing_and_the_others_work(self):
        session = self.session()
        line = ("velquor: global shortcuts are off for CTRL+ALT+3: the desktop did not bind them "
                "through the GlobalShortcuts portal")
        wait_until(lambda: self.stderr_lines("global shortcuts"), "the line about the shortcut")
        mark = self.site.mark()
        self.portal.activate(session, "open-workspace-1")
        self.site.wait_call("wsOpenIdx", [0], since=mark)
        settle()
        self.assertEqual(self.stderr_lines("global shortcuts"), [line])
        # The page hears what the shell holds, not what it asked for.
        for shortcut, held in (("Control+Alt+1", True), ("Control+Alt+3", False), ("Control+K", True)):
            with self.subTest(shortcut=shortcut):
                self.assertEqual(self.main.invoke("shortcut.is_registered", shortcut=shortcut).value, held)
        self.assertTrue(self.shell.alive())


class WithoutThePortal(WaylandCase):
    def start_bus_services(self):
        # The session's X server has a program holding Control+Alt+2, which
        # would end a start on X11; a Wayland session does not grab there.
        from harness.wayland import compositor
        grabber = desktop.KeyGrabber(compositor().display_name, "2", desktop.CONTROL_ALT,
                                     self.workdir).start()
        self.addCleanup(grabber.stop)

    def test_the_shell_starts_and_says_once_that_the_portal_is_missing(self):
        wait_until(lambda: self.stderr_lines("global shortcuts"), "the line about the portal")
        settle()
        self.assertEqual(self.stderr_lines("global shortcuts"), [NO_PORTAL])
        self.assertEqual(self.main.invoke("shortcut.is_registered", shortcut="Control+K").value, False)
        self.assertTrue(self.shell.alive())
        self.assertEqual(self.shell.log().count(BANNER), 1)
        self.assertNotIn("error while running", self.shell.stderr())


class DesktopUnderWayland(WaylandCase):
    """The pool, close to tray, alerts, the tray and later launches on Wayland."""

    def start_bus_services(self):
        self.watcher = Watcher(self.bus.address).start()
        self.addCleanup(self.watcher.stop)

    def test_a_chart_opens_in_a_pooled_window_with_its_page_shown(self):
        self.assertEqual(self.main.invoke("open_chart", sym="aapl"), NULL)
        chart = self.site.wait_page(self.url("/quote/AAPL?desktop=1&chartonly=1"))
        wait_until(lambda: self.page_state(chart)["visible"], "the chart's window to show")
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=["AAPL"]))
        self.assertIn("open_chart: AAPL", self.shell.log())

        # The pages were drawn by sandboxed web processes, which reach the
        # compositor through the socket the sandbox gives them.
        runtime_dir = self.shell.env["XDG_RUNTIME_DIR"]
        web = procfs.web_processes(self.shell.proc.pid)
        self.assertTrue(web)
        for pid in web:
            with self.subTest(pid=pid):
                self.assertEqual(_comm(_parent(pid)), "bwrap")
                inside = os.listdir(f"/proc/{pid}/root{runtime_dir}")
                self.assertIn("wayland-0", inside)
                # Its own view of the runtime directory, not the real one.
                self.assertNotEqual(sorted(inside), sorted(os.listdir(runtime_dir)))
        self.assertNotIn("sandbox", self.shell.stderr())

    def test_alert_click_with_its_activation_token_brings_hidden_main_back(self):
        self.assertEqual(self.main.invoke("mx_toast", title="AAPL above 200",
                                          body="Apple crossed 200.00", url="/scanner"), NULL)
        alert = wait_until(lambda: (lambda n: n[0] if n else None)(self.notify.notifications()),
                           "the alert's notification")
        self.close_main()
        notes = wait_until(lambda: (lambda n: n if len(n) >= 2 else None)(
            self.notify.notifications()), "the close notice")
        self.assertEqual(notes[1].summary, CLOSE_NOTICE)

        mark = self.site.mark()
        # What a notification server sends for a click: the token first.
        self.notify.emit("ActivationToken", "us", [GLib.Variant("u", alert.id),
                                                   GLib.Variant("s", "notification-token")])
        self.notify.click(alert)
        call = self.site.wait_call("mxNav", ["/scanner"], since=mark)
        self.assertEqual(call["page"], self.main.id)
        self.wait_state("main to be shown again", visible=True)

    def test_tray_click_and_later_launch_bring_hidden_main_back(self):
        registration = wait_registration(self.watcher, self.shell.proc.pid, self.bus)
        tray = TrayItem(self.bus, registration.sender)
        self.close_main()
        self.bus.call(registration.sender, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                      "ProvideXdgActivationToken", GLib.Variant("(s)", ("tray-token",)))
        tray.activate()
        self.wait_state("main to be shown by the tray", visible=True)

        self.close_main()
        result = desktop.later_launch(self.env.binary, self.shell.env,
                                      display_name=self.compositor.display_name,
                                      extra_env={"XDG_ACTIVATION_TOKEN": "launch-token"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.shell.wait_log("second launch: 0 velquor links")
        self.wait_state("main to be shown by the later launch", visible=True)
        self.assertEqual(self.shell.log().count(BANNER), 1)


if __name__ == "__main__":
    unittest.main()
