"""Window and web-view operations, checked against the X server and the window manager."""

import unittest

from harness.case import ShellTestCase
from harness.scripts import run
from harness.shell import MAIN_TITLE, popout_title
from harness.wait import wait_until
from harness.window_state import WindowState

ABOVE = "_NET_WM_STATE_ABOVE"
MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}


class WindowOperations(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.state = WindowState(self.env.display.name)
        self.addCleanup(self.state.close)
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL").ok, True)
        self.chart = self.site.wait_page(self.url("/quote/AAPL?desktop=1&chartonly=1"))
        self.chart_window = self.shell.wait_window(popout_title("AAPL"))
        # Each caller: (page, its label, its X window).
        self.callers = [(self.main, "main", self.main_window),
                        (self.chart, "aux-1", self.chart_window)]

    def ok(self, page, name, args=None):
        answer = page.invoke(name, args or {})
        self.assertTrue(answer.ok, f"{name} {args}: {answer}")
        return answer.value

    def test_reads_match_the_x_server_from_main_and_a_pop_out(self):
        screen_w, screen_h = self.state.screen_size()
        for page, label, window in self.callers:
            for target, target_window in (("main", self.main_window), ("aux-1", self.chart_window)):
                with self.subTest(caller=label, target=target):
                    args = {"label": target}
                    # Asked of the caller's own window, the label may be left out.
                    if target == label:
                        self.assertEqual(self.ok(page, "window.title"), target_window.title)
                    self.assertEqual(self.ok(page, "window.title", args), target_window.title)
                    x, y, width, height = self.state.client_rect(target_window.id)
                    self.assertEqual(self.ok(page, "window.inner_position", args), {"x": x, "y": y})
                    self.assertEqual(self.ok(page, "window.inner_size", args),
                                     {"width": width, "height": height})
                    left, right, top, bottom = self.state.frame_extents(target_window.id)
                    self.assertEqual(self.ok(page, "window.outer_size", args),
                                     {"width": width + left + right, "height": height + top + bottom})
                    self.assertEqual(self.ok(page, "window.outer_position", args),
                                     {"x": x - left, "y": y - top})
                    self.assertEqual(self.ok(page, "window.scale_factor", args), 1)
                    self.assertIn(self.ok(page, "window.theme", args), ("light", "dark"))
                    flags = self.state.flags(target_window.id)
                    self.assertEqual(self.ok(page, "window.is_maximized", args), MAXIMIZED <= flags)
                    for flag, expected in (("is_visible", True), ("is_minimized", False),
                                           ("is_fullscreen", False), ("is_decorated", True),
                                           ("is_resizable", True), ("is_closable", True),
                                           ("is_maximizable", True), ("is_minimizable", True),
                                           ("is_always_on_top", False), ("is_enabled", True)):
                        self.assertEqual(self.ok(page, "window." + flag, args), expected, flag)
                    self.assertEqual(self.ok(page, "webview.size", args),
                                     {"width": width, "height": height})
                    self.assertEqual(self.ok(page, "webview.position", args), {"x": 0, "y": 0})
                    monitor = self.ok(page, "window.current_monitor", args)
                    self.assertEqual(monitor["size"], {"width": screen_w, "height": screen_h})

            self.assertEqual(self.ok(page, "window.current"), label)
            self.assertEqual(self.ok(page, "webview.current"), label)
            self.assertEqual(self.ok(page, "window.list"), ["main", "aux-1", "aux-2", "aux-3"])
            self.assertEqual([v["label"] for v in self.ok(page, "webview.list")],
                             ["main", "aux-1", "aux-2", "aux-3"])
            monitors = self.ok(page, "window.available_monitors")
            self.assertEqual(len(monitors), 1)
            self.assertEqual(self.ok(page, "window.primary_monitor"), monitors[0])
            self.assertEqual(self.ok(page, "window.monitor_from_point", {"x": 5, "y": 5}), monitors[0])
            self.assertIsNone(self.ok(page, "window.monitor_from_point",
                                      {"x": screen_w + 5, "y": 5}))
            self.state.move_pointer(123, 45)
            self.assertEqual(self.ok(page, "window.cursor_position"), {"x": 123, "y": 45})
        # The main window is focused, a pooled window was just focused by the pool.
        self.assertTrue(self.ok(self.chart, "window.is_focused")
                        or self.ok(self.main, "window.is_focused"))

    def test_always_on_top_and_maximise_reach_the_window_manager(self):
        chart_id = self.chart_window.id
        # (caller, operation, arguments, condition on the pop-out's state)
        steps = [
            (self.main, "window.set_always_on_top", {"on": True, "label": "aux-1"},
             lambda flags: ABOVE in flags),
            (self.chart, "window.set_always_on_top", {"on": False}, lambda flags: ABOVE not in flags),
            (self.chart, "window.set_always_on_top", {"on": True}, lambda flags: ABOVE in flags),
            (self.main, "window.toggle_maximize", {"label": "aux-1"}, lambda flags: MAXIMIZED <= flags),
            (self.chart, "window.toggle_maximize", {}, lambda flags: not (MAXIMIZED & flags)),
        ]
        for page, name, args, holds in steps:
            with self.subTest(name=name, args=args):
                self.assertIsNone(self.ok(page, name, args))
                wait_until(lambda: holds(self.state.flags(chart_id)), f"{name} {args} on the desktop")
        self.assertTrue(wait_until(lambda: self.ok(self.main, "window.is_always_on_top", {"label": "aux-1"}),
                                   "the read to follow the manager"))
        # main was not touched.
        self.assertNotIn(ABOVE, self.state.flags(self.main_window.id))
        self.assertTrue(MAXIMIZED <= self.state.flags(self.main_window.id))

    def test_the_inspector_opens_in_the_pop_out_and_closes(self):
        # The engine docks the inspector in the inspected window: the page's
        # viewport gives it room, and gets it back when it closes.
        def viewport():
            answer = run(self.chart, "return window.innerHeight;")
            self.assertTrue(answer.ok, answer)
            return answer.value
        full = viewport()
        # Another window's page cannot open it.
        answer = self.main.invoke("webview.toggle_inspector", {"label": "aux-1"})
        self.assertEqual((answer.ok, answer.error), (False, "a page opens the inspector of its own view only"))
        self.assertEqual(self.ok(self.chart, "webview.toggle_inspector"), True)
        wait_until(lambda: viewport() < full, "the inspector to take room in the pop-out", timeout=60)
        self.assertEqual(self.ok(self.chart, "webview.toggle_inspector"), False)
        wait_until(lambda: viewport() == full, "the inspector to go", timeout=60)
        # Open again, it goes with the page that opened it.
        self.assertEqual(self.ok(self.chart, "webview.toggle_inspector"), True)
        wait_until(lambda: viewport() < full, "the inspector back in the pop-out", timeout=60)
        mark = self.site.mark()
        self.chart.navigate(self.chart.location)
        self.chart = self.site.wait_page(self.chart.location, since=mark)
        wait_until(lambda: viewport() == full, "the inspector to go with its page", timeout=60)
        # main's page kept its whole view throughout.
        self.assertEqual(self.state.client_rect(self.main_window.id)[3],
                         self.ok(self.main, "webview.size")["height"])

    def test_argument_errors_and_windows_outside_the_shell(self):
        cases = [
            ("window.title", {"label": "settings"}, "no shell window for key label"),
            ("window.title", {"label": 3}, "expected a string for key label"),
            ("window.set_always_on_top", {}, "missing required key on"),
            ("window.set_always_on_top", {"on": "true"}, "expected a boolean for key on"),
            ("window.set_always_on_top", {"on": True, "label": "aux-9"}, "no shell window for key label"),
            ("window.monitor_from_point", {"x": "1", "y": 2}, "expected an integer for key x"),
            ("window.monitor_from_point", {"x": 1}, "missing required key y"),
            ("webview.toggle_inspector", {"label": ""}, "no shell window for key label"),
        ]
        for page, label, _ in self.callers:
            for name, args, words in cases:
                with self.subTest(caller=label, name=name, args=args):
                    answer = page.invoke(name, args)
                    self.assertFalse(answer.ok, answer)
                    self.assertTrue(answer.is_error)
                    self.assertEqual(answer.error, f"invalid args for command {name}: {words}")
        self.assertNotIn(ABOVE, self.state.flags(self.main_window.id))

    def test_a_foreign_page_reads_and_changes_nothing(self):
        mark = self.site.mark()
        foreign_url = self.site.foreign + "/page"
        self.main.navigate(foreign_url)
        foreign = self.site.wait_page(foreign_url, since=mark)
        for name, args in (("window.set_always_on_top", {"on": True, "label": "aux-1"}),
                           ("window.toggle_maximize", {}), ("window.title", {}),
                           ("window.cursor_position", {}), ("webview.toggle_inspector", {}),
                           ("webview.list", {})):
            with self.subTest(name=name):
                answer = foreign.invoke(name, args)
                self.assertEqual((answer.ok, answer.error), (False, f"Command {name} not allowed by ACL"))
        self.assertNotIn(ABOVE, self.state.flags(self.chart_window.id))
        self.assertTrue(MAXIMIZED <= self.state.flags(self.main_window.id))


if __name__ == "__main__":
    unittest.main()
