"""Every bridge call is answered, under load, from two windows at once.

The dashboard in main and a cross-origin-isolated chart page in a pop-out
each make a run of sequential calls and then a burst of calls at once, at
the same time. A call counts as lost when no answer comes within ten
seconds; the test wants none.

The sizes are small by default so that the whole suite stays quick;
bench/bridge-soak runs the same test with 20 runs of 5,000 sequential and
500 simultaneous calls (VELQUOR_BRIDGE_LOAD_RUNS, _SEQUENTIAL, _CONCURRENT).
"""

import json
import os
import threading
import unittest

from harness.case import ShellTestCase
from harness.scripts import run
from harness.site import Answer

RUNS = int(os.environ.get("VELQUOR_BRIDGE_LOAD_RUNS", "1"))
SEQUENTIAL = int(os.environ.get("VELQUOR_BRIDGE_LOAD_SEQUENTIAL", "2000"))
CONCURRENT = int(os.environ.get("VELQUOR_BRIDGE_LOAD_CONCURRENT", "500"))

LOAD_JS = """
const lostAfterMs = 10000;
const timed = (promise) => Promise.race([
  promise.then((value) => (Array.isArray(value) ? 'ok' : 'wrong'), () => 'error'),
  new Promise((resolve) => setTimeout(() => resolve('lost'), lostAfterMs)),
]);
const counts = { ok: 0, wrong: 0, error: 0, lost: 0 };
const started = performance.now();
for (let i = 0; i < %d; i++) counts[await timed(api.invoke('list_charts'))]++;
const burst = await Promise.all(Array.from({ length: %d }, () => timed(api.invoke('list_charts'))));
for (const outcome of burst) counts[outcome]++;
counts.ms = Math.round(performance.now() - started);
counts.isolated = self.crossOriginIsolated === true;
return counts;
"""


class BridgeLoad(ShellTestCase):
    def test_every_call_is_answered_from_two_windows_at_once(self):
        self.assertEqual(self.main.invoke("open_chart", sym="LOAD"), Answer(ok=True, value=None))
        chart = self.url("/quote/LOAD?desktop=1&chartonly=1")
        popout = self.site.wait_page(chart)
        # The same chart page, now cross-origin isolated (a process of its own
        # in engines that isolate such pages).
        mark = self.site.mark()
        popout.navigate(chart + "&coi=1")
        popout = self.site.wait_page(chart + "&coi=1", since=mark)
        self.assertTrue(popout.has_api)

        pages = {"main": self.main, "pop-out": popout}
        script = LOAD_JS % (SEQUENTIAL, CONCURRENT)
        limit = 60 + (SEQUENTIAL + CONCURRENT) // 20
        totals = {name: {"ok": 0, "wrong": 0, "error": 0, "lost": 0} for name in pages}
        for number in range(RUNS):
            outcomes = {}

            def load(name, page):
                outcomes[name] = run(page, script, timeout=limit)

            threads = [threading.Thread(target=load, args=item) for item in pages.items()]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            for name, outcome in outcomes.items():
                with self.subTest(run=number, page=name):
                    self.assertTrue(outcome.ok, outcome)
                    for key in totals[name]:
                        totals[name][key] += outcome.value[key]
                    if name == "pop-out":
                        self.assertTrue(outcome.value["isolated"], outcome)
            print(f"[bridge-load] run {number + 1}/{RUNS}: "
                  + json.dumps({name: outcomes[name].value for name in outcomes}), flush=True)

        expected = RUNS * (SEQUENTIAL + CONCURRENT)
        for name, counts in totals.items():
            self.assertEqual(counts, {"ok": expected, "wrong": 0, "error": 0, "lost": 0}, name)
        self.assertTrue(self.shell.alive(), self.shell.stderr())


if __name__ == "__main__":
    unittest.main()
