"""A site the shell cannot reach: its own page instead, and the way back.

A window whose page cannot be loaded shows the shell's unreachable page (a
local page on the dark background of the shell's local pages) and tries the
same address again with growing waits, until the site answers. The window's
title and the pool's records stay as if the page had loaded. A certificate
the engine refuses is never bypassed.
"""

import os
import subprocess
import time

from Xlib import X, display

from harness.case import ShellTestCase
from harness.shell import MAIN_TITLE, popout_title
from harness.site import Answer
from harness.wait import SCALE, wait_until

NULL = Answer(ok=True, value=None)
# The background of the shell's local pages; the fixture site's pages and
# the engine's own error page are light.
LOCAL_PAGE_BACKGROUND = (0x0D, 0x17, 0x33)


def corner_colour(display_name, window_id):
    """The colour near the bottom-left corner of a window's content."""
    d = display.Display(display_name)
    try:
        win = d.create_resource_object("window", window_id)
        height = win.get_geometry().height
        image = win.get_image(8, height - 8, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        blue, green, red = image.data[0], image.data[1], image.data[2]
        return (red, green, blue)
    finally:
        d.close()


class UnreachableCase(ShellTestCase):
    def wait_failure_line(self, label, address, reason, retry_seconds=None, timeout=60):
        """The shell's stderr line for a failed load, as "label could not load address (reason"."""
        head = f"velquor: {label} could not load {address} ({reason}:"
        tail = f"; retrying in {retry_seconds} s" if retry_seconds is not None else ""

        def found():
            return [line for line in self.shell.stderr().splitlines()
                    if line.startswith(head) and line.endswith(tail)]
        return wait_until(found, f"stderr line {head}…{tail}", timeout)

    def wait_unreachable_page(self, window, timeout=60):
        wait_until(lambda: corner_colour(self.env.display.name, window.id) == LOCAL_PAGE_BACKGROUND,
                   f"the unreachable page in {window.title!r}", timeout)

    def site_page_shown(self, window):
        return corner_colour(self.env.display.name, window.id) != LOCAL_PAGE_BACKGROUND


class SiteDownAtStart(UnreachableCase):
    site_up_at_start = False

    def test_unreachable_page_then_the_dashboard_once_the_site_is_up(self):
        dashboard = self.url("/dashboard?desktop=1")
        self.wait_failure_line("main", dashboard, "refused", 2)
        self.wait_unreachable_page(self.main_window)
        # The waits grow while the site stays down.
        self.wait_failure_line("main", dashboard, "refused", 4)
        self.assertEqual(self.shell.x.window(self.main_window.id).title, MAIN_TITLE)
        self.assertEqual(self.site.loads(), [])

        self.site.come_up()
        page = self.site.wait_page(dashboard, timeout=90)
        self.assertTrue(page.top)
        self.assertTrue(page.has_api, "the dashboard keeps the page bridge")
        wait_until(lambda: self.site_page_shown(self.main_window), "the dashboard on screen")
        self.assertTrue(self.shell.alive())
        self.assertEqual(self.shell.x.window(self.main_window.id).title, MAIN_TITLE)
        # The page works as one loaded at start: its calls reach the shell.
        self.assertEqual(page.invoke("open_chart", sym="AAPL"), NULL)
        self.site.wait_page(self.url("/quote/AAPL?desktop=1&chartonly=1"))


class PopOutPageFails(UnreachableCase):
    def test_pop_out_shows_the_page_keeps_its_slot_and_returns_to_its_chart(self):
        chart = self.url("/quote/MSFT?desktop=1&chartonly=1")
        self.site.fail("/quote/MSFT", 503)
        self.assertEqual(self.main.invoke("open_chart", sym="MSFT"), NULL)
        window = self.shell.wait_window(popout_title("MSFT"))
        self.wait_failure_line("aux-1", chart, "server", 2)
        self.wait_unreachable_page(window)
        # The answer's body (a fixture page) never showed.
        self.assertEqual(self.site.loads(chart), [])

        # For the pool the window shows MSFT: listed, and raised again when asked.
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=["MSFT"]))
        self.assertEqual(self.shell.x.window(window.id).title, popout_title("MSFT"))
        self.assertEqual(self.main.invoke("open_chart", sym="MSFT"), NULL)
        self.shell.wait_log("aux reuse aux-1 -> chart:MSFT")
        self.assertEqual(self.shell.visible_titles(), sorted([MAIN_TITLE, popout_title("MSFT")]))

        self.site.recover("/quote/MSFT")
        page = self.site.wait_page(chart, timeout=90)
        self.assertTrue(page.has_api)
        wait_until(lambda: self.site_page_shown(window), "the chart on screen")
        self.assertEqual(self.shell.x.window(window.id).title, popout_title("MSFT"))
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=["MSFT"]))


class SiteSendsItsOwnErrorPage(UnreachableCase):
    def test_a_5xx_answer_with_a_page_shows_it_and_is_retried_until_the_site_is_back(self):
        # A maintenance notice, say, with the time the site comes back: the
        # user sees it rather than the shell's page, and the shell keeps
        # trying behind it, with the usual growing waits.
        status = self.url("/status?desktop=1")
        self.site.fail("/status", 503, page=True)
        mark = self.site.mark()
        self.main.navigate(status)
        notice = self.site.wait_page(status, since=mark)
        self.assertTrue(notice.top)
        self.wait_failure_line("main", status, "server", 2)
        wait_until(lambda: self.site_page_shown(self.main_window), "the site's own page on screen")
        self.wait_failure_line("main", status, "server", 4)
        wait_until(lambda: len(self.site.loads(status, since=mark)) >= 2, "the retry's page to load")
        self.assertEqual(self.shell.x.window(self.main_window.id).title, MAIN_TITLE)

        # Once the site answers, the next retry commits its page, and the
        # retries stop: none comes in the 8 s and 16 s that would follow.
        back = self.site.mark()
        self.site.recover("/status")
        self.site.wait_page(status, since=back, timeout=30)
        time.sleep(20)
        self.assertEqual(len(self.site.loads(status, since=back)), 1)
        self.assertTrue(self.site_page_shown(self.main_window))
        self.assertTrue(self.shell.alive())


class BadCertificate(UnreachableCase):
    def make_certificate(self):
        """A self-signed certificate for the site's host name, made now."""
        cert = os.path.join(self.workdir, "cert.pem")
        key = os.path.join(self.workdir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", key, "-out", cert, "-days", "2",
                        "-subj", "/CN=www.velquor.localhost",
                        "-addext", "subjectAltName=DNS:www.velquor.localhost"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       timeout=60 * SCALE)
        return cert, key

    def test_certificate_error_shows_the_page_and_never_the_content(self):
        port = self.site.serve_tls(*self.make_certificate())
        target = f"https://www.velquor.localhost:{port}/dashboard?desktop=1"
        self.main.navigate(target)
        self.wait_failure_line("main", target, "tls", 2)
        self.wait_unreachable_page(self.main_window)
        # Retried, refused again: the certificate is never let through.
        self.wait_failure_line("main", target, "tls", 4)
        self.assertEqual(self.site.served(port), [], "no request ever got past the handshake")
        self.assertEqual([r for r in self.site.loads() if f":{port}/" in r["location"]], [])
        self.wait_unreachable_page(self.main_window)
        self.assertEqual(self.shell.x.window(self.main_window.id).title, MAIN_TITLE)
