"""Closing to the tray, and alerts that lead back into the site."""

import unittest

from harness.bus import WITHOUT_ACTIONS
from harness.case import ShellTestCase
from harness.shell import MAIN_TITLE
from harness.site import Answer
from harness.wait import wait_until

NULL = Answer(ok=True, value=None)
APP_NAME = "Velquor"
CLOSE_NOTICE = ("Velquor is still running",
                "It stays in the system tray so price alerts can reach you. Left-click the tray "
                "icon or reopen from the Start menu to bring it back.")
FALLBACK_LINE = "mx_toast: winrt failed, plugin fallback"


class CloseToTrayAndAlerts(ShellTestCase):
    def wait_notifications(self, count):
        return wait_until(lambda: (lambda n: n if len(n) >= count else None)(
            self.notify.notifications()), f"{count} notification(s)")

    def raise_alert(self, page, title, body, url, count):
        """Has a page raise an alert and returns the notification it became."""
        self.assertEqual(page.invoke("mx_toast", title=title, body=body, url=url), NULL)
        return self.wait_notifications(count)[count - 1]

    def close_main(self):
        self.shell.close_window(self.main_window)
        self.shell.wait_hidden(self.main_window)
        self.assertTrue(self.shell.alive())

    def test_alert_click_brings_hidden_main_back_and_closing_tells_once(self):
        alert = self.raise_alert(self.main, "AAPL above 200", "Apple crossed 200.00", "/scanner", 1)
        self.assertEqual((alert.app_name, alert.summary, alert.body, alert.actions, alert.timeout),
                         (APP_NAME, "AAPL above 200", "Apple crossed 200.00",
                          ["default", "Open"], 25000))
        self.assertEqual(alert.hints.get("desktop-entry"), "ai.velquor.desktop")

        # The first close of main hides it and leaves one plain notice.
        self.close_main()
        notice = self.wait_notifications(2)[1]
        self.assertEqual((notice.app_name, (notice.summary, notice.body), notice.actions),
                         (APP_NAME, CLOSE_NOTICE, []))

        # Clicking the alert brings main forward and the site goes to its link.
        mark = self.site.mark()
        self.notify.click(alert)
        self.shell.wait_window(MAIN_TITLE)
        self.shell.wait_active(self.main_window)
        call = self.site.wait_call("mxNav", ["/scanner"], since=mark)
        self.assertEqual(call["page"], self.main.id)

        # On a page without the site functions the click navigates instead,
        # and single quotes never reach the script.
        plain_url = self.url("/dashboard?desktop=1&nofn=1")
        self.main.navigate(plain_url)
        plain = self.site.wait_page(plain_url, since=mark)
        second = self.raise_alert(plain, "News", "O'Neil on breakouts", "/news/o'neil", 3)

        # A second close in the same run hides main without another notice.
        self.close_main()
        mark = self.site.mark()
        self.notify.click(second)
        self.site.wait_page(self.url("/news/oneil?desktop=1"), since=mark)
        self.shell.wait_window(MAIN_TITLE)
        notes = self.notify.notifications()
        self.assertEqual([n.summary for n in notes], ["AAPL above 200", CLOSE_NOTICE[0], "News"])
        self.assertNotIn(FALLBACK_LINE, self.shell.log())


class AlertsWithoutClickableNotifications(ShellTestCase):
    notification_capabilities = WITHOUT_ACTIONS

    def test_alert_falls_back_to_a_plain_notification(self):
        for count, (title, body) in enumerate([("TSLA halted", "Volatility pause"),
                                               ("NVDA gap up", "Opened 6% higher")], start=1):
            with self.subTest(alert=title):
                self.assertEqual(
                    self.main.invoke("mx_toast", title=title, body=body, url="/scanner"), NULL)
                note = wait_until(lambda: (lambda n: n[count - 1] if len(n) >= count else None)(
                    self.notify.notifications()), f"notification {count}")
                self.assertEqual((note.app_name, note.summary, note.body, note.actions),
                                 (APP_NAME, title, body, []))
                # Exactly one log line per alert that fell back.
                wait_until(lambda: self.shell.log().count(FALLBACK_LINE) == count,
                           f"{count} fallback log line(s)")


if __name__ == "__main__":
    unittest.main()
