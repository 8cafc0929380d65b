"""A window whose web process dies reloads its page and serves the site again."""

import os
import resource
import signal
import unittest

from harness import procfs, scripts
from harness.case import ShellTestCase
from harness.shell import MAIN_TITLE, popout_title
from harness.site import Answer
from harness.wait import wait_until

import ops_pages as ops

NULL = Answer(ok=True, value=None)


class WebProcessCrash(ShellTestCase):
    @classmethod
    def setUpClass(cls):
        # The killed web processes must not leave core files behind.
        _soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, hard))

    def chart_url(self, sym):
        return self.url(f"/quote/{sym}?desktop=1&chartonly=1")

    def crash_web_processes(self):
        """Kills every web process of the shell as a crash would, and returns their ids."""
        victims = wait_until(lambda: procfs.web_processes(self.shell.proc.pid),
                             "the shell's web processes")

        # The script engine catches SIGSEGV for faults of its own making; a
        # signal sent from outside is no such fault, so its handler lets the
        # default action take over for the next one. Hence: send until it ends.
        def ended():
            alive = [pid for pid in victims if procfs.alive(pid)]
            for pid in alive:
                os.kill(pid, signal.SIGSEGV)
            return not alive
        wait_until(ended, f"web processes {victims} to end", interval=0.5)
        return victims

    def test_main_and_pop_out_reload_after_a_crash_and_the_pool_is_unchanged(self):
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL"), NULL)
        chart = self.site.wait_page(self.chart_url("AAPL"))
        chart_window = self.shell.wait_window(popout_title("AAPL"))
        dashboard = self.url("/dashboard?desktop=1")
        titles = self.shell.visible_titles()
        self.assertEqual(titles, sorted([MAIN_TITLE, popout_title("AAPL")]))

        # Twice in a row: the rate cap (three a minute) allows both.
        for round_ in (1, 2):
            with self.subTest(crash=round_):
                mark = self.site.mark()
                victims = self.crash_web_processes()

                # Both windows load their pages again, as new documents.
                main = self.site.wait_page(dashboard, since=mark, timeout=90)
                chart = self.site.wait_page(self.chart_url("AAPL"), since=mark, timeout=90)
                self.assertTrue(main.has_api and chart.has_api)
                self.assertTrue(self.shell.alive(), self.shell.stderr())

                # The bridge answers in both, and the pool still holds the chart.
                self.assertEqual(main.invoke("list_charts"), Answer(ok=True, value=["AAPL"]))
                self.assertEqual(chart.invoke("list_charts"), Answer(ok=True, value=["AAPL"]))
                self.assertEqual(self.shell.visible_titles(), titles)
                self.assertEqual(self.shell.x.window(chart_window.id).title, popout_title("AAPL"))
                self.assertFalse(set(victims) & set(procfs.web_processes(self.shell.proc.pid)))
                self.main = main

        stderr = self.shell.stderr()
        self.assertIn("velquor: the web process of main crashed; reloading its page", stderr)
        self.assertIn("velquor: the web process of aux-1 crashed; reloading its page", stderr)
        self.assertNotIn("not reloading", stderr)

        # The pool carries on from where it was: the chart is reused in place,
        # and the next content takes the next window.
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL"), NULL)
        self.shell.wait_log("aux reuse aux-1 -> chart:AAPL")
        self.assertEqual(self.main.invoke("open_chart", sym="MSFT"), NULL)
        self.shell.wait_log(f"aux assign aux-2 -> chart:MSFT ({self.chart_url('MSFT')})")
        self.shell.wait_window(popout_title("MSFT"))
        self.assertEqual(self.site.records("error"), [])

    def test_a_pop_out_with_a_page_menu_bar_comes_back_whole_after_a_crash(self):
        # The bar puts the window's view into a box below it; the view that
        # replaces a crashed one must still end up in the window, filling it.
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL"), NULL)
        chart = self.site.wait_page(self.chart_url("AAPL"))
        self.shell.wait_window(popout_title("AAPL"))
        height = lambda page: scripts.run(page, "return innerHeight;").value
        full = height(chart)
        bar = ops.value(self, chart, "menu.create", {"items": [{"text": "Buy", "id": "buy"}]})
        ops.value(self, chart, "menu.set_as_window_menu", {"rid": bar["rid"]})
        wait_until(lambda: height(chart) < full, "the chart below its menu bar")

        mark = self.site.mark()
        self.crash_web_processes()
        chart = self.site.wait_page(self.chart_url("AAPL"), since=mark, timeout=90)
        wait_until(lambda: height(chart) == full, "the new view filling the window, the bar gone")
        self.assertEqual(chart.invoke("list_charts"), Answer(ok=True, value=["AAPL"]))
        self.assertEqual(self.shell.visible_titles(), sorted([MAIN_TITLE, popout_title("AAPL")]))
        self.assertNotIn("CRITICAL", self.shell.stderr())

    def test_after_a_crash_every_window_shares_one_web_process_again(self):
        pid = self.shell.proc.pid
        for sym in ("AAPL", "MSFT"):
            self.assertEqual(self.main.invoke("open_chart", sym=sym), NULL)
            self.site.wait_page(self.chart_url(sym))
        # aux-3 stays hidden on its blank page.
        dashboard = self.url("/dashboard?desktop=1")

        mark = self.site.mark()
        victims = self.crash_web_processes()
        main = self.site.wait_page(dashboard, since=mark, timeout=90)
        charts = [self.site.wait_page(self.chart_url(sym), since=mark, timeout=90) for sym in ("AAPL", "MSFT")]

        # Main reloads in a new process; the pop-outs, the hidden blank one
        # included, come back in that same process rather than one each.
        (shared,) = wait_until(lambda: len(procfs.web_processes(pid)) == 1 and procfs.web_processes(pid),
                               "one web process for all four windows", timeout=30)
        self.assertNotIn(shared, victims)
        for page in (main, *charts):
            self.assertEqual(page.invoke("list_charts"), Answer(ok=True, value=["AAPL", "MSFT"]))

        # The hidden window that was rebuilt on its blank page takes the next
        # chart, still in that process.
        self.assertEqual(main.invoke("open_chart", sym="NVDA"), NULL)
        self.shell.wait_log(f"aux assign aux-3 -> chart:NVDA ({self.chart_url('NVDA')})")
        nvda = self.site.wait_page(self.chart_url("NVDA"), since=mark)
        self.assertTrue(nvda.has_api)
        self.shell.wait_window(popout_title("NVDA"))
        self.assertEqual(procfs.web_processes(pid), [shared])
        self.assertIn("velquor: the web process of aux-3 crashed; reloading its page", self.shell.stderr())
        self.assertEqual(self.site.records("error"), [])


if __name__ == "__main__":
    unittest.main()
