"""Only the site's own pages reach the shell's commands."""

import unittest
import urllib.parse

from harness.case import ShellTestCase
from harness.shell import MAIN_TITLE, popout_title
from harness.site import Answer

NULL = Answer(ok=True, value=None)
REFUSAL = "Command open_chart not allowed by ACL"


class PageAccess(ShellTestCase):
    def go_to(self, page, url):
        """Sends a page to url and returns the document that loads there."""
        mark = self.site.mark()
        page.navigate(url)
        return self.site.wait_page(url, since=mark)

    def test_site_and_apex_pages_may_call_commands_in_any_shell_window(self):
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=[]))

        apex = self.go_to(self.main, self.site.apex + "/dashboard?desktop=1")
        self.assertTrue(apex.has_api)
        self.assertEqual(apex.invoke("open_chart", sym="AAPL"), NULL)
        chart_url = self.url("/quote/AAPL?desktop=1&chartonly=1")
        self.shell.wait_log(f"aux assign aux-1 -> chart:AAPL ({chart_url})")

        # The chart page in a pooled window may close charts too.
        chart = self.site.wait_page(chart_url)
        window = self.shell.wait_window(popout_title("AAPL"))
        self.assertEqual(chart.invoke("close_charts"), NULL)
        self.shell.wait_hidden(window)

    def test_refused_and_malformed_calls_get_the_bridge_errors(self):
        # Each case is a call from the dashboard that must fail without doing work.
        cases = [
            ("open_charts", {"sym": "AAPL"}, ["Command open_charts not allowed by ACL"]),
            ("Open_Chart", {"sym": "AAPL"}, ["Command Open_Chart not allowed by ACL"]),
            ("open_chart", {"sym": 42}, ["sym", "open_chart"]),
            ("open_chart", {}, ["sym", "open_chart"]),
            ("mx_toast", {"title": "t", "body": "b"}, ["url", "mx_toast"]),
            ("mx_toast", {"url": "/scanner"}, ["title", "mx_toast"]),
        ]
        for command, args, words in cases:
            with self.subTest(command=command, args=args):
                answer = self.main.invoke(command, args)
                self.assertFalse(answer.ok, answer)
                self.assertTrue(answer.is_error, "the promise must reject with an Error")
                if len(words) == 1:
                    self.assertEqual(answer.error, words[0])
                for word in words:
                    self.assertIn(word, answer.error)

        # A later good call proves the refused ones left nothing behind.
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assertFalse(any(line.startswith("open_chart") for line in self.shell.log()))
        self.assertEqual(self.notify.notifications(), [])

    def test_foreign_pages_in_main_are_refused(self):
        for origin in (self.site.foreign, self.site.foreign_port_origin):
            with self.subTest(origin=origin):
                page = self.go_to(self.main, origin + "/dashboard?desktop=1")
                # The API is there, so the page learns it was refused.
                self.assertTrue(page.has_api)
                answer = page.invoke("open_chart", sym="AAPL")
                self.assertEqual((answer.ok, answer.error, answer.is_error),
                                 (False, REFUSAL, True))
                emitted = page.emit("mx-open-chart", {"sym": "AAPL"})
                self.assertFalse(emitted.ok)
                self.assertIn("not allowed by ACL", emitted.error)
                self.main = self.go_to(page, self.url("/dashboard?desktop=1"))

        # The site page that follows is served as before, and nothing opened.
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assertFalse(any(line.startswith("open_chart") for line in self.shell.log()))
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])

    def test_foreign_frame_inside_a_site_page_is_refused(self):
        frame_url = self.site.foreign + "/widget"
        host_url = self.url("/dashboard?desktop=1&frame=" + urllib.parse.quote(frame_url, safe=""))
        host = self.go_to(self.main, host_url)
        frame = self.site.wait_page(frame_url)
        self.assertFalse(frame.top)

        answer = frame.invoke("open_chart", sym="AAPL")
        self.assertFalse(answer.ok)
        # Either the frame has no API at all, or its calls are refused.
        self.assertEqual(answer.error, REFUSAL if frame.has_api else "no api")
        emitted = frame.emit("mx-open-chart", {"sym": "AAPL"})
        self.assertFalse(emitted.ok)

        # The hosting site page keeps its access.
        self.assertEqual(host.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assertFalse(any(line.startswith("open_chart") for line in self.shell.log()))


if __name__ == "__main__":
    unittest.main()
