"""Charts and panels open in the three pooled pop-out windows."""

import time
import unittest

from harness import procfs, scripts
from harness.case import ShellTestCase
from harness.shell import BANNER, MAIN_TITLE, popout_title
from harness.site import Answer
from harness.wait import wait_until

NULL = Answer(ok=True, value=None)
FULL_POOL_NOTICE = "All 3 pop-out windows are in use — close one first."


def assign_line(label, key, url):
    """The log line of a pooled window taking a chart or panel."""
    return f"aux assign {label} -> {key} ({url})"


class PopOutPool(ShellTestCase):
    def chart_url(self, sym):
        return self.url(f"/quote/{sym}?desktop=1&chartonly=1")

    def panel_url(self, path):
        return self.url(f"/{path}?desktop=1&panel=1")

    def test_symbol_opens_in_first_free_window_and_is_raised_again(self):
        # At start only main is on screen, and this run's log opens with the banner.
        self.shell.wait_log(BANNER)
        self.assertEqual(self.shell.log()[0], BANNER)
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])

        # The page asks with an untidy symbol; the shell normalises it.
        self.assertEqual(self.main.invoke("open_chart", sym=" aapl "), NULL)
        chart = self.site.wait_page(self.chart_url("AAPL"))
        window = self.shell.wait_window(popout_title("AAPL"))
        self.shell.wait_active(window)
        log = self.shell.log()
        self.assertIn("open_chart: AAPL", log)
        self.assertIn(assign_line("aux-1", "chart:AAPL", self.chart_url("AAPL")), log)
        # The chart page has its own document title; the window keeps the shell's.
        self.assertEqual(self.shell.x.window(window.id).title, popout_title("AAPL"))

        # Asking again while main is in front raises the same window, unreloaded.
        self.shell.activate(self.main_window)
        self.shell.wait_active(self.main_window)
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL"), NULL)
        self.shell.wait_log("aux reuse aux-1 -> chart:AAPL")
        self.shell.wait_active(window)
        # The very document that loaded first still answers, so nothing replaced it.
        self.assertTrue(chart.probe().ok)
        self.assertEqual(len(self.site.loads(self.chart_url("AAPL"))), 1)
        self.assertEqual(self.shell.visible_titles(), sorted([MAIN_TITLE, popout_title("AAPL")]))

    def test_a_chart_closed_before_its_focus_arrives_stays_hidden(self):
        # The pop-out's focus waits for the X server's time; a close_charts
        # sent right behind open_chart must still leave the window hidden.
        self.shell.wait_active(self.main_window)
        answer = scripts.run(self.main, """
            const opened = api.invoke('open_chart', { sym: 'AAPL' });
            const closed = api.invoke('close_charts');
            return [await opened, await closed];""")
        self.assertEqual(answer, Answer(ok=True, value=[None, None]))
        self.shell.wait_log(assign_line("aux-1", "chart:AAPL", self.chart_url("AAPL")))
        self.site.wait_page(self.chart_url("AAPL"))
        time.sleep(1.0)
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])
        self.assertEqual(self.shell.x.active_window(), self.main_window.id)

    def test_full_pool_tells_the_site_and_a_closed_window_takes_the_next_content(self):
        # Three contents, by command and by page event, fill the pool in label order.
        requests = [
            (lambda: self.main.invoke("open_chart", sym="AAPL"),
             "aux-1", "chart:AAPL", self.chart_url("AAPL"), "AAPL"),
            (lambda: self.main.emit("mx-open-chart", {"sym": "msft"}),
             "aux-2", "chart:MSFT", self.chart_url("MSFT"), "MSFT"),
            (lambda: self.main.invoke("open_panel", kind="news"),
             "aux-3", "panel:news", self.panel_url("news"), "Live News"),
        ]
        windows = {}
        for ask, label, key, url, name in requests:
            self.assertEqual(ask(), NULL)
            self.shell.wait_log(assign_line(label, key, url))
            self.site.wait_page(url)
            windows[label] = self.shell.wait_window(popout_title(name))

        # A fourth content finds no window; only main's page hears about it.
        mark = self.site.mark()
        self.assertEqual(self.main.invoke("open_chart", sym="TSLA"), NULL)
        self.shell.wait_log("aux_open: no free slots")
        notice = self.site.wait_call("showToast", [FULL_POOL_NOTICE], since=mark)
        self.assertEqual(notice["page"], self.main.id)
        self.assertFalse(any("chart:TSLA" in line for line in self.shell.log()))
        self.assertEqual(self.site.loads(self.chart_url("TSLA")), [])

        # Closing aux-2 like a user hides it and frees its slot; the shell lives on.
        self.shell.close_window(windows["aux-2"])
        self.shell.wait_hidden(windows["aux-2"])
        self.assertTrue(self.shell.alive())

        self.assertEqual(self.main.invoke("open_chart", sym="NVDA"), NULL)
        self.shell.wait_log(assign_line("aux-2", "chart:NVDA", self.chart_url("NVDA")))
        self.site.wait_page(self.chart_url("NVDA"))
        reused = self.shell.wait_window(popout_title("NVDA"))
        self.assertEqual(reused.id, windows["aux-2"].id)
        # Pop-outs never raise the close-to-tray notice.
        self.assertEqual(self.notify.notifications(), [])

    def test_close_charts_hides_chart_windows_and_leaves_panels(self):
        requests = [
            ("open_chart", {"sym": "AAPL"}, "aux-1", "chart:AAPL", self.chart_url("AAPL"), "AAPL"),
            ("open_panel", {"kind": "movers"}, "aux-2", "panel:movers",
             self.panel_url("scanner/movers"), "Top Movers"),
            ("open_chart", {"sym": "msft"}, "aux-3", "chart:MSFT", self.chart_url("MSFT"), "MSFT"),
        ]
        windows = {}
        for command, args, label, key, url, name in requests:
            self.assertEqual(self.main.invoke(command, args), NULL)
            self.shell.wait_log(assign_line(label, key, url))
            windows[label] = self.shell.wait_window(popout_title(name))

        # Any site page in any of the shell's windows may ask, not only main.
        chart = self.site.wait_page(self.chart_url("AAPL"))
        self.assertEqual(chart.invoke("list_charts"), Answer(ok=True, value=["AAPL", "MSFT"]))

        self.assertEqual(self.main.invoke("close_charts"), NULL)
        self.shell.wait_hidden(windows["aux-1"])
        self.shell.wait_hidden(windows["aux-3"])
        self.assertTrue(self.shell.x.window(windows["aux-2"].id).viewable)
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=[]))

        # The freed windows are free again; the panel still holds its slot.
        self.assertEqual(self.main.invoke("open_panel", kind="movers"), NULL)
        self.shell.wait_log("aux reuse aux-2 -> panel:movers")
        self.assertEqual(self.main.invoke("open_chart", sym="TSLA"), NULL)
        self.shell.wait_log(assign_line("aux-1", "chart:TSLA", self.chart_url("TSLA")))

    def test_pop_outs_share_the_main_windows_web_process_and_hidden_ones_do_not_render(self):
        pid = self.shell.proc.pid
        (shared,) = wait_until(lambda: procfs.web_processes(pid), "the main window's web process")
        pages = {}
        for label, sym in (("aux-1", "AAPL"), ("aux-2", "MSFT"), ("aux-3", "NVDA")):
            with self.subTest(window=label):
                self.assertEqual(self.main.invoke("open_chart", sym=sym), NULL)
                page = self.site.wait_page(self.chart_url(sym))
                self.shell.wait_log(assign_line(label, f"chart:{sym}", self.chart_url(sym)))
                self.assertTrue(page.has_api)
                self.assertEqual(page.probe().value["visibility"], "visible")
                # The site page joined the process of main and the blank pages.
                self.assertEqual(procfs.web_processes(pid), [shared])
                pages[sym] = page

        # Closed charts keep their pages, hidden, and render nothing.
        self.assertEqual(self.main.invoke("close_charts"), NULL)
        for sym, page in pages.items():
            with self.subTest(hidden=sym):
                wait_until(lambda: page.probe().value["visibility"] == "hidden",
                           f"the {sym} page to be hidden")

        # A window that already showed a site page takes the next chart in
        # the same process, without a process started in between.
        self.assertEqual(self.main.invoke("open_chart", sym="TSLA"), NULL)
        tsla = self.site.wait_page(self.chart_url("TSLA"))
        self.shell.wait_log(assign_line("aux-1", "chart:TSLA", self.chart_url("TSLA")))
        self.assertEqual(tsla.probe().value["visibility"], "visible")
        time.sleep(1)
        self.assertEqual(procfs.web_processes(pid), [shared])


class PopOutStartPages(ShellTestCase):
    """The pooled windows load their blank page only once the dashboard has loaded."""

    shell_env = {"VELQUOR_START_TIMELINE": "1"}

    def steps(self):
        marks = [line.split(" ", 3) for line in self.shell.stderr().splitlines()
                 if line.startswith("velquor: start-timeline ")]
        return [(int(micros), step) for _, _, micros, step in marks]

    def test_the_pooled_windows_start_after_the_dashboard_and_still_serve(self):
        wait_until(lambda: any(step == "other windows' pages" for _, step in self.steps()),
                   "the pooled windows' start pages", timeout=30)
        at = {}
        for micros, step in self.steps():
            at.setdefault(step, micros)
        self.assertLessEqual(at["dashboard loaded"], at["other windows' pages"])
        self.assertLess(at["view aux-3"], at["dashboard loaded"])
        # A window that started late takes its first chart as before.
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL"), NULL)
        self.site.wait_page(self.url("/quote/AAPL?desktop=1&chartonly=1"))
        self.shell.wait_window(popout_title("AAPL"))


class PopOutBeforeTheDashboardLoaded(ShellTestCase):
    """A chart the dashboard opens while it is still loading gets its window."""

    # The dashboard asks for a chart while it parses, and its load waits
    # three seconds on an image, so the pooled windows have not started yet.
    page_markup = {"/dashboard": (
        "<script>window.velquorDesktop.invoke('open_chart', { sym: 'EARLY' });</script>"
        "<img src='/held.png?delay=3' alt=''>")}

    def test_the_first_chart_loads_in_a_window_started_for_it(self):
        chart = self.site.wait_page(self.url("/quote/EARLY?desktop=1&chartonly=1"), timeout=60)
        self.assertTrue(chart.top)
        self.shell.wait_window(popout_title("EARLY"))
        self.assertIn(assign_line("aux-1", "chart:EARLY", self.url("/quote/EARLY?desktop=1&chartonly=1")),
                      self.shell.log())


if __name__ == "__main__":
    unittest.main()
