"""The dashboard in the tray keeps its timers' pace.

The shell lives in the tray so that the site's alerts keep coming, and a site
checks its alert conditions on timers. The engine slows the timers of hidden
pages, as browsers do for background tabs; the main window's page is exempt,
so an alert raised by a timer while main is closed arrives when it is due.
The pooled windows' hidden pages need no pace and keep the engine's default.

The gaps each page measured are printed, for the record.
"""

import sys
import time
import unittest

from harness import scripts
from harness.case import ShellTestCase
from harness.site import Answer
from harness.wait import wait_until

NULL = Answer(ok=True, value=None)
# How long main stays in the tray before its timers are read.
HIDDEN_FOR = 65.0
# The slack a 1 s interval may take on a loaded machine and still count as
# keeping its pace; the engine's hidden-page throttling doubles it.
PACE_SLACK = 1.5

# A busy dashboard: a 1 s interval and a 250 ms one, each keeping the times
# it fired (on the page's own monotonic clock), and an alert check every 5 s
# that raises an alert while any is armed.
_START_TIMERS = """
window.__pace = { second: [], quarter: [], checks: [] };
window.__armed = 0;
setInterval(() => window.__pace.second.push(performance.now()), 1000);
setInterval(() => window.__pace.quarter.push(performance.now()), 250);
setInterval(() => {
  window.__pace.checks.push(performance.now());
  if (window.__armed > 0 && api) {
    window.__armed--;
    api.invoke('mx_toast', { title: 'Alert ' + window.__pace.checks.length, body: 'AAPL above 200',
                             url: '/scanner' });
  }
}, 5000);
return null;
"""

# The gaps (ms) between the firings of each timer since `since` (page time).
_GAPS = """
const since = %f;
const gaps = (times) => {
  const kept = times.filter((t) => t >= since);
  return kept.slice(1).map((t, i) => t - kept[i]);
};
return { visibility: document.visibilityState, second: gaps(window.__pace.second),
         quarter: gaps(window.__pace.quarter), checks: gaps(window.__pace.checks) };
"""


def _run(page, source):
    answer = scripts.run(page, source)
    if not answer.ok:
        raise AssertionError(f"script failed in {page!r}: {answer.error}")
    return answer.value


def _summary(gaps):
    if not gaps:
        return "none"
    ordered = sorted(gaps)
    return (f"{len(gaps)} gaps, median {ordered[len(ordered) // 2]:.0f} ms, "
            f"max {ordered[-1]:.0f} ms")


class HiddenMainKeepsPace(ShellTestCase):
    def alerts(self):
        return [n for n in self.notify.notifications() if n.summary.startswith("Alert ")]

    def test_main_in_the_tray_keeps_its_timers_and_alerts_on_time(self):
        _run(self.main, _START_TIMERS)
        since = _run(self.main, "return performance.now();")
        self.shell.close_window(self.main_window)
        self.shell.wait_hidden(self.main_window)
        wait_until(lambda: _run(self.main, "return document.visibilityState;") == "hidden",
                   "main's page to be hidden")

        time.sleep(HIDDEN_FOR)
        # Two alerts, raised by the next two checks of the 5 s timer, with
        # main a minute in the tray; each is timed where it arrives.
        _run(self.main, "window.__armed = 2; return null;")
        arrived = []
        for count in (1, 2):
            wait_until(lambda: len(self.alerts()) >= count, f"alert {count}", timeout=30)
            arrived.append(time.monotonic())
        state = _run(self.main, _GAPS % since)
        print(f"\nmain hidden {HIDDEN_FOR:.0f} s: 1 s interval {_summary(state['second'])}; "
              f"250 ms interval {_summary(state['quarter'])}; "
              f"5 s alert check {_summary(state['checks'])}; "
              f"the two alerts arrived {arrived[1] - arrived[0]:.2f} s apart",
              file=sys.stderr)

        self.assertEqual(state["visibility"], "hidden")
        self.assertGreaterEqual(len(state["second"]), int(HIDDEN_FOR))
        self.assertLessEqual(max(state["second"]), PACE_SLACK * 1000, state["second"])
        # The 250 ms interval fires about four times a second, not once.
        self.assertLessEqual(sorted(state["quarter"])[len(state["quarter"]) // 2], 500)
        self.assertLessEqual(max(state["checks"]), 5000 + 500, state["checks"])
        # The alerts reach the notification server a check apart, on time.
        self.assertLessEqual(arrived[1] - arrived[0], 5.0 + 0.5)

    def test_a_hidden_pooled_window_keeps_the_engines_throttling(self):
        # A chart closed back to the pool: its page is hidden and its timers
        # are slowed, as before; only main is exempt.
        self.assertEqual(self.main.invoke("open_chart", sym="AAPL"), NULL)
        chart = self.site.wait_page(self.url("/quote/AAPL?desktop=1&chartonly=1"))
        self.assertEqual(self.main.invoke("close_charts"), NULL)
        wait_until(lambda: _run(chart, "return document.visibilityState;") == "hidden",
                   "the chart's page to be hidden")
        _run(chart, _START_TIMERS)
        since = _run(chart, "return performance.now();")
        time.sleep(10)
        state = _run(chart, _GAPS % since)
        print(f"\npooled window hidden 10 s: 250 ms interval {_summary(state['quarter'])}",
              file=sys.stderr)
        self.assertGreaterEqual(sorted(state["quarter"])[len(state["quarter"]) // 2], 900)


if __name__ == "__main__":
    unittest.main()
