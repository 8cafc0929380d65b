"""Notifications of pages on the desktop's notification server: their
buttons and hints, actions back to the page that showed them, schedules,
removal, and what a page leaves behind when it goes."""

import time

from gi.repository import GLib

from harness.case import ShellTestCase
from harness.wait import wait_until

import ops_pages as ops


class PageNotifications(ShellTestCase):
    def notifies(self):
        return self.notify.notifications()

    def wait_notify(self, summary):
        return wait_until(lambda: next((n for n in self.notifies() if n.summary == summary), None),
                          f"a notification {summary!r}")

    def test_buttons_hints_and_actions_reach_only_the_page_that_showed_it(self):
        pages = ops.main_and_popout(self)
        for label, page in pages:
            with self.subTest(window=label):
                ops.value(self, page, "notification.register_action_types", {"types": [
                    {"id": "trade", "actions": [{"id": "buy", "title": "Buy"},
                                                {"id": "sell", "title": "Sell"}]}]})
                ops.value(self, page, "notification.create_channel",
                          {"id": "alerts", "name": "Price alerts", "importance": 5})
                ops.listen(self, page, "action", "notification")
                self.assertEqual(ops.value(self, page, "notification.is_permission_granted"), True)
                self.assertEqual(ops.value(self, page, "notification.request_permission"), "granted")
                answer = ops.value(self, page, "notification.notify", {
                    "id": 42, "title": f"AAPL {label}", "body": "crossed 200",
                    "action_type": "trade", "channel": "alerts", "extra": {"sym": "AAPL"}})
                self.assertEqual(answer, {"id": 42})
                shown = self.wait_notify(f"AAPL {label}")
                self.assertEqual((shown.app_name, shown.body, shown.actions),
                                 ("Velquor", "crossed 200",
                                  ["default", "Open", "buy", "Buy", "sell", "Sell"]))
                self.assertEqual((shown.hints.get("urgency"), shown.hints.get("desktop-entry")),
                                 (2, "ai.velquor.desktop"))
                self.assertEqual([n["id"] for n in ops.value(self, page, "notification.active")], [42])

                self.notify.emit("ActionInvoked", "us",
                                 [GLib.Variant("u", shown.id), GLib.Variant("s", "sell")])
                event = ops.wait_heard(page, 1, "the action in the page")[0]
                self.assertEqual((event["event"], event["payload"]),
                                 ("action", {"id": 42, "action": "sell", "extra": {"sym": "AAPL"}}))

                ops.value(self, page, "notification.remove_active", {"ids": [42]})
                wait_until(lambda: [shown.id] in self.notify.calls("CloseNotification"),
                           "the notification closed on the server")
                self.assertEqual(ops.value(self, page, "notification.active"), [])
        # Each page heard its own action only.
        for label, page in pages:
            self.assertEqual(len(ops.heard(page)), 1, label)

    def test_schedules_wait_and_a_reloaded_page_leaves_nothing_behind(self):
        page = self.main
        ops.value(self, page, "notification.schedule", {"title": "soon", "delay_ms": 2000})
        ops.value(self, page, "notification.schedule", {"title": "cancelled", "delay_ms": 2000, "id": 9})
        ops.value(self, page, "notification.schedule", {"title": "orphan", "delay_ms": 4000})
        ops.value(self, page, "notification.cancel", {"ids": [9]})
        self.assertEqual(sorted(n["title"] for n in ops.value(self, page, "notification.pending")),
                         ["orphan", "soon"])
        self.wait_notify("soon")
        shown = ops.value(self, page, "notification.notify", {"title": "still up"})
        on_screen = self.wait_notify("still up")
        self.assertEqual(shown["id"], ops.value(self, page, "notification.active")[-1]["id"])

        page = ops.reload(self, page)
        # The shown one is closed, the scheduled one never comes, and the
        # new page starts empty.
        wait_until(lambda: [on_screen.id] in self.notify.calls("CloseNotification"),
                   "the reloaded page's notification closed")
        self.assertEqual(ops.value(self, page, "notification.pending"), [])
        self.assertEqual(ops.value(self, page, "notification.active"), [])
        time.sleep(5)
        self.assertEqual(sorted(n.summary for n in self.notifies()), ["soon", "still up"])

    def test_argument_errors_and_a_foreign_page(self):
        cases = [
            ("notification.notify", {}, "invalid args for command notification.notify: missing required key title"),
            ("notification.notify", {"title": 3}, "invalid args for command notification.notify: expected a string for key title"),
            ("notification.notify", {"title": "t", "channel": "none"}, "no notification channel none"),
            ("notification.schedule", {"title": "t"}, "invalid args for command notification.schedule: missing required key delay_ms"),
            ("notification.schedule", {"title": "t", "delay_ms": -5}, "invalid args for command notification.schedule: expected an integer in range for key delay_ms"),
            ("notification.batch", {"notifications": [{"title": "a"}, {"body": "b"}]}, "invalid args for command notification.batch: missing required key title"),
            ("notification.cancel", {"ids": "all"}, "invalid args for command notification.cancel: expected an array of integers for key ids"),
            ("notification.listen", {"event": "click"}, "invalid args for command notification.listen: unknown notification event for key event"),
        ]
        for name, args, message in cases:
            with self.subTest(name=name, args=args):
                self.assertEqual(ops.error(self.main, name, args), message)
        # A good batch shows all of it, in order.
        self.assertEqual(ops.value(self, self.main, "notification.batch", {"notifications": [
            {"title": "one", "id": 1}, {"title": "two", "id": 2}]}), [1, 2])
        wait_until(lambda: [n.summary for n in self.notifies()] == ["one", "two"], "the batch shown")

        foreign = ops.foreign_page(self)
        self.assertEqual(ops.error(foreign, "notification.notify", {"title": "phish"}),
                         "Command notification.notify not allowed by ACL")
        ops.go_back(self, foreign)
        self.assertEqual([n.summary for n in self.notifies()], ["one", "two"])
