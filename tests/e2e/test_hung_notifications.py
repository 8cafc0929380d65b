"""Alerts while the notification service hangs, and a service that changes.

The notification server is stopped with SIGSTOP: it keeps its bus name but
answers nothing, as a hung desktop service would. Alerts raised meanwhile
must not hold anything up: the page's calls, window operations, the tray and
the shortcuts are served while the server is still stopped, and once it runs
again every alert ends exactly once, in order, as a toast or as the logged
fallback with a plain notification.

Nothing here asserts on a time. How long each operation took while the server
was stopped is printed, for the record.
"""

import json
import sys
import time
import unittest

from harness import desktop
from harness.bus import WITH_ACTIONS, WITHOUT_ACTIONS, NotificationServer
from harness.case import ShellTestCase
from harness.shell import MAIN_TITLE, popout_title
from harness.site import Answer
from harness.tray import TrayItem, Watcher, wait_registration
from harness.wait import wait_until

NULL = Answer(ok=True, value=None)
FALLBACK_LINE = "mx_toast: winrt failed, plugin fallback"
CLOSE_NOTICE = "Velquor is still running"
SETTLE = 1.5

# The page measures its own round trip, so the fixture's polling is left out.
_TIMED_INVOKE = """
const t0 = performance.now();
const value = await api.invoke(%s, %s);
return { ms: performance.now() - t0, value: value === undefined ? null : value };
"""


def _state_of(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class HungNotificationServer(ShellTestCase):
    def start_bus_services(self):
        self.watcher = Watcher(self.bus.address).start()
        self.addCleanup(self.watcher.stop)

    def setUp(self):
        super().setUp()
        self.tray = TrayItem(self.bus, wait_registration(self.watcher, self.shell.proc.pid,
                                                         self.bus).sender)
        self.figures = {}

    def timed(self, what, action):
        began = time.monotonic()
        result = action()
        self.figures[what] = time.monotonic() - began
        return result

    def timed_invoke(self, what, command, args):
        answer = self.site.instruct(self.main, {"op": "run", "source": _TIMED_INVOKE % (
            json.dumps(command), json.dumps(args))})
        self.assertTrue(answer.ok, answer)
        self.figures[what] = answer.value["ms"] / 1000
        return answer.value["value"]

    def assert_server_still_stopped(self):
        self.assertEqual(_state_of(self.notify.pid), "T", "the server ran again meanwhile")

    def test_everything_is_served_while_alerts_wait_and_every_alert_ends_once(self):
        # One alert while the server answers: the shell knows its capabilities.
        self.assertEqual(self.main.invoke("mx_toast", title="A0", body="b0", url="/a0"), NULL)
        wait_until(lambda: len(self.notify.notifications()) == 1, "the first toast")

        self.notify.pause()
        self.addCleanup(self.notify.resume)

        # Each alert is answered without waiting for the server: nothing has
        # been decided about it yet when the page has its answer.
        for n in (1, 2, 3):
            self.assertIsNone(self.timed_invoke(f"mx_toast A{n}", "mx_toast",
                                                {"title": f"A{n}", "body": f"b{n}",
                                                 "url": f"/a{n}"}))
        self.assertEqual(self.shell.log().count(FALLBACK_LINE), 0)

        # A page call, window operations, the tray and a shortcut.
        self.assertEqual(self.timed_invoke("list_charts", "list_charts", {}), [])
        self.timed("open_chart -> pop-out shown", lambda: (
            self.main.invoke("open_chart", sym="MSFT"),
            self.shell.wait_window(popout_title("MSFT"))))
        self.timed("close main -> hidden", lambda: (
            self.shell.close_window(self.main_window),
            self.shell.wait_hidden(self.main_window)))
        self.timed("tray Activate -> main in front", lambda: (
            self.tray.activate(0, 0),
            self.shell.wait_window(MAIN_TITLE),
            self.shell.wait_active(self.main_window)))
        mark = self.site.mark()
        self.timed("Control+Alt+2 -> page called", lambda: (
            desktop.press(self.env.display.name, "ctrl+alt+2"),
            self.site.wait_call("wsOpenIdx", [1], since=mark)))
        self.assert_server_still_stopped()

        # The alert with the server has its answer deadline; the ones behind
        # it wait rather than fall back one by one.
        self.shell.wait_log(FALLBACK_LINE)
        time.sleep(SETTLE)
        self.assertEqual(self.shell.log().count(FALLBACK_LINE), 1)
        self.assert_server_still_stopped()
        print("\n[e2e] served while the notification server was stopped (s): " + ", ".join(
            f"{k} {v:.3f}" for k, v in self.figures.items()), file=sys.stderr)

        self.notify.resume()
        notes = wait_until(lambda: (lambda n: n if sum(
            x.summary.startswith("A") for x in n) >= 5 else None)(self.notify.notifications()),
            "the waiting alerts to reach the server")
        alerts = [(n.summary, "toast" if n.actions else "plain") for n in notes
                  if n.summary != CLOSE_NOTICE]
        # A1's toast reached the server only after its deadline; it was
        # closed again at once, and A1 is shown as the plain fallback.
        self.assertEqual(alerts, [("A0", "toast"), ("A1", "toast"), ("A1", "plain"),
                                  ("A2", "toast"), ("A3", "toast")])
        late = notes[[n.summary for n in notes].index("A1")]
        wait_until(lambda: self.notify.calls("CloseNotification"), "the late toast to be closed")
        self.assertEqual(self.notify.calls("CloseNotification"), [[late.id]])
        self.assertEqual([n.summary for n in notes].count(CLOSE_NOTICE), 1)
        time.sleep(SETTLE)
        self.assertEqual(len(self.notify.notifications()), len(notes), "something came twice")
        self.assertEqual(self.shell.log().count(FALLBACK_LINE), 1)
        # The capabilities were asked for once, not per alert.
        self.assertEqual(len(self.notify.calls("GetCapabilities")), 1)

        # The toasts that came after the hang lead where they should.
        mark = self.site.mark()
        self.notify.click(next(n for n in notes if n.summary == "A3"))
        self.site.wait_call("mxNav", ["/a3"], since=mark)
        self.assertTrue(self.shell.alive(), self.shell.stderr())


class MarkupServer(ShellTestCase):
    notification_capabilities = WITH_ACTIONS + " body-markup"

    def replace_server(self, capabilities):
        """Stops the server and starts another one on the name."""
        self.notify.stop()
        wait_until(lambda: not self.bus.has_owner("org.freedesktop.Notifications"),
                   "the old server to leave the bus")
        self.notify = NotificationServer(self.bus, capabilities).start()
        self.addCleanup(self.notify.stop)

    def raise_alert(self, title, body):
        self.assertEqual(self.main.invoke("mx_toast", title=title, body=body, url="/x"), NULL)
        return wait_until(lambda: (lambda n: n[-1] if n and n[-1].summary == title else None)(
            self.notify.notifications()), f"the alert {title!r}")

    def test_texts_show_as_given_and_capabilities_follow_the_servers_owner(self):
        title, body = "P&L <b>AAPL</b>", "AT&T > 5% <i>now</i> &amp;"
        # The body is read as markup by this server, so it arrives escaped;
        # the summary never is markup, so it arrives as given.
        note = self.raise_alert(title, body)
        self.assertEqual((note.summary, note.body, note.actions),
                         (title, "AT&amp;T &gt; 5% &lt;i&gt;now&lt;/i&gt; &amp;amp;",
                          ["default", "Open"]))
        self.raise_alert("second", "b")
        self.assertEqual(len(self.notify.calls("GetCapabilities")), 1, "asked once, not per alert")

        # A replacement without actions or markup: asked again, and alerts
        # fall back with their text as given.
        self.replace_server(WITHOUT_ACTIONS.replace("body-markup", "").strip())
        note = self.raise_alert(title, body)
        self.assertEqual((note.summary, note.body, note.actions), (title, body, []))
        self.shell.wait_log(FALLBACK_LINE)
        self.assertEqual(len(self.notify.calls("GetCapabilities")), 1)

        # And back to one with actions: toasts again.
        self.replace_server(WITH_ACTIONS)
        note = self.raise_alert("third", "b")
        self.assertEqual(note.actions, ["default", "Open"])
        self.assertEqual(self.shell.log().count(FALLBACK_LINE), 1)


if __name__ == "__main__":
    unittest.main()
