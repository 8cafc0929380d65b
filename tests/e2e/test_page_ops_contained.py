"""What a page of the site cannot do to the shell through its desktop
operations, buggy or not: flood the notification server so that the price
alerts go silent, have a reloaded page inherit the old page's notifications,
or pop a menu that grabs the keyboard and pointer from a window the user is
not working in. Each operation that cannot do what it was asked says so
instead of succeeding."""

import json
import time

from gi.repository import GLib

from harness import desktop, scripts
from harness.case import ShellTestCase
from harness.site import Answer
from harness.wait import wait_until

import ops_pages as ops

NULL = Answer(ok=True, value=None)
FALLBACK_LINE = "mx_toast: winrt failed, plugin fallback"
TOO_MANY_WAITING = "too many notifications waiting for the desktop; try again later"
NOT_SHOWN = "a menu pops up only over a shown window that has the focus"
NO_GESTURE = "a menu pops up only right after the user clicked or typed in the window"

# Every notification at once, the alert raised while they are on their way;
# each call's outcome is kept.
_FLOOD = """
const outcome = (p) => p.then(() => "ok", (e) => String(e && e.message || e));
const calls = [];
for (let i = 0; i < %d; i++)
  calls.push(outcome(api.invoke("notification.notify", {title: "flood " + i})));
const alert = outcome(api.invoke("mx_toast", {title: "ALERT", body: "price", url: "/alert"}));
for (let i = 0; i < %d; i++)
  calls.push(outcome(api.invoke("notification.notify", {title: "late flood " + i})));
return {alert: await alert, calls: await Promise.all(calls)};
"""


class AlertsBesidePageNotifications(ShellTestCase):
    def test_a_flooding_page_neither_silences_nor_loses_an_alert(self):
        # The server answers normally all along.
        answer = scripts.run(self.main, _FLOOD % (200, 200))
        self.assertTrue(answer.ok, answer)
        self.assertEqual(answer.value["alert"], "ok")

        # The alert reaches the server once, as a clickable toast.
        alerts = wait_until(lambda: [n for n in self.notify.notifications() if n.summary == "ALERT"],
                            "the alert on the server")
        time.sleep(1)
        self.assertEqual([n.actions for n in self.notify.notifications() if n.summary == "ALERT"],
                         [["default", "Open"]], "the alert as a toast, once")
        self.assertNotIn(FALLBACK_LINE, self.shell.log())
        alert = alerts[0]

        # The page is bounded: it is told to wait, and every notification it
        # was not told about reaches the server.
        outcomes = answer.value["calls"]
        self.assertEqual(set(outcomes) - {"ok"}, {TOO_MANY_WAITING})
        shown = outcomes.count("ok")
        notes = wait_until(lambda: (lambda n: n if sum(x.summary.startswith(("flood", "late flood"))
                                                        for x in n) >= shown else None)(
            self.notify.notifications()), "the page's accepted notifications")
        print(f"\n[e2e] a flood of 400 page notifications: {shown} accepted, the alert shown "
              f"after {[n.summary for n in notes].index('ALERT')} of them")

        mark = self.site.mark()
        self.notify.click(alert)
        self.site.wait_call("mxNav", ["/alert"], since=mark)
        self.assertTrue(self.shell.alive(), self.shell.stderr())


class NotificationsOfAReloadedPage(ShellTestCase):
    def test_the_old_pages_note_is_closed_and_never_reaches_the_new_page(self):
        page = self.main
        # The capabilities are known before the server slows down (learnt
        # through an alert, so the page's first notification is "old").
        self.assertEqual(page.invoke("mx_toast", title="warm-up", body="b", url="/x"), NULL)
        wait_until(lambda: self.notify.notifications(), "the first notification")

        self.notify.pause()
        self.addCleanup(self.notify.resume)
        ops.value(self, page, "notification.notify", {"title": "old", "id": 1, "extra": "old data"})
        page = ops.reload(self, page)
        ops.listen(self, page, "action", "notification")
        ops.value(self, page, "notification.notify", {"title": "new", "id": 1, "extra": "new data"})
        self.notify.resume()

        notes = wait_until(lambda: (lambda n: n if {"old", "new"} <= {x.summary for x in n} else None)(
            self.notify.notifications()), "both notifications on the server")
        old = next(n for n in notes if n.summary == "old")
        new = next(n for n in notes if n.summary == "new")
        wait_until(lambda: [old.id] in self.notify.calls("CloseNotification"),
                   "the old page's notification closed")

        # A click on the old one (still on the screen a moment) reaches nobody;
        # the new one's reaches the new page with its own data.
        self.notify.emit("ActionInvoked", "us", [GLib.Variant("u", old.id), GLib.Variant("s", "default")])
        self.notify.emit("ActionInvoked", "us", [GLib.Variant("u", new.id), GLib.Variant("s", "default")])
        event = ops.wait_heard(page, 1, "the new notification's click")[0]
        self.assertEqual(event["payload"], {"id": 1, "action": "default", "extra": "new data"})
        time.sleep(1)
        self.assertEqual(len(ops.heard(page)), 1, "the old notification's click came through")
        self.assertNotIn([new.id], self.notify.calls("CloseNotification"))


class PopupsWhereTheUserIs(ShellTestCase):
    def menu(self, page, items):
        return ops.value(self, page, "menu.create", {"items": items})["rid"]

    def user_types_in_main(self):
        self.shell.activate(self.main_window)
        self.shell.wait_active(self.main_window)
        desktop.press(self.env.display.name, "shift")

    def test_a_popup_needs_a_shown_focused_window_and_a_fresh_click(self):
        menu = self.menu(self.main, [{"text": "Buy", "id": "buy"}])
        empty = self.menu(self.main, [])

        # No click or key press of the user's in main for a while.
        time.sleep(6)
        self.assertEqual(ops.error(self.main, "menu.popup", {"rid": menu}), NO_GESTURE)

        # A key press in main: a pop-up may follow, and the user can choose
        # from it.
        ops.listen(self, self.main, "menu-item", "app")
        self.user_types_in_main()
        self.assertEqual(ops.call(self.main, "menu.popup", {"rid": menu}), NULL)
        for key in ("Down", "Return"):
            time.sleep(0.3)
            desktop.press(self.env.display.name, key)
        self.assertEqual(ops.wait_heard(self.main, 1, "the chosen item")[0]["payload"]["id"], "buy")

        # Main closed to the tray right after a key press: no pop-up over the
        # desktop, however often the page asks.
        self.user_types_in_main()
        self.shell.close_window(self.main_window)
        self.shell.wait_hidden(self.main_window)
        for _ in range(20):
            self.assertEqual(ops.error(self.main, "menu.popup", {"rid": menu}), NOT_SHOWN)
        # Nothing to show is no success either.
        self.assertEqual(ops.error(self.main, "menu.popup", {"rid": empty}), "the menu has no items to show")
        self.assertTrue(self.shell.alive(), self.shell.stderr())


class NothingOfTheShellsOwn(ShellTestCase):
    def test_no_pointer_while_hidden_and_no_tray_icon_posing_as_the_shells(self):
        self.shell.activate(self.main_window)
        self.shell.wait_active(self.main_window)
        self.assertIsNotNone(ops.value(self, self.main, "window.cursor_position"))
        self.shell.close_window(self.main_window)
        self.shell.wait_hidden(self.main_window)
        self.assertIsNone(ops.value(self, self.main, "window.cursor_position"))

        cases = [
            ({"title": "Velquor"}, "a page's tray icon cannot take the shell's own title"),
            ({"tooltip": "velquor \u2014 markets terminal"}, "a page's tray icon cannot take the shell's own tooltip"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(ops.error(self.main, "tray.create", args), message)
        menu = ops.value(self, self.main, "menu.create", {"items": [{"text": "Quit Velquor"}]})["rid"]
        self.assertEqual(ops.error(self.main, "tray.create", {"title": "Alerts", "menu": menu}),
                         "a page's tray menu cannot show the shell's own menu texts")

