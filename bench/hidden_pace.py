#!/usr/bin/python3
"""What the dashboard's pace costs while the shell sits in the tray.

The main window's page keeps its timers' pace while hidden (the engine would
otherwise slow a hidden page's timers to one firing a second or less), so
that alerts the site checks on timers arrive on time. This scenario puts a
price on that: the dashboard made busy, its timers at 4 Hz each updating a
cell of its table, measured shown and then closed to the tray.

Per state (shown, then hidden), after a settling pause:
  - idle CPU: utime+stime of the shell's process tree over the window, as a
    percentage of one core (as in run_bench.py);
  - the pace: median and largest gap of the page's 250 ms interval.

Programs, one after the other, each with fresh per-user directories:
  A  the shell given with --shell;
  D  with --shell-alt, another build measured the same way (a build that
     throttles the hidden dashboard shows the saving the pace gives up).

Usage (the build must be for http://www.velquor.localhost:PORT):
  /usr/bin/python3 bench/hidden_pace.py --shell BUILD/src/platform/gtk/velquor --port 18793
      [--shell-alt OTHER] [--runs N] [--seconds S]

Benchmarks report figures: nothing here fails on a time.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

from harness import processes  # noqa: E402
from harness.bus import WITH_ACTIONS, NotificationServer, SessionBus  # noqa: E402
from harness.display import Display  # noqa: E402
from harness.shell import MAIN_TITLE, private_env  # noqa: E402
from harness.x11 import Screen  # noqa: E402

from bench_site import BenchSite  # noqa: E402
from run_bench import TICKS, _reap, tree, tree_cpu_delta  # noqa: E402

SETTLE_S = 3.0

# The busy dashboard: four timers a second, each updating a price cell, and
# the times they fired, so the pace can be read back.
_BUSY_SCRIPT = """
<script>
'use strict';
window.benchExtra = {
  busy() {
    const cells = document.querySelectorAll('td:nth-child(2)');
    window.benchFired = [];
    let n = 0;
    setInterval(() => {
      window.benchFired.push(performance.now());
      const cell = cells[n++ % cells.length];
      cell.textContent = (100 + Math.random() * 50).toFixed(2);
    }, 250);
    return { cells: cells.length };
  },
  pace(order) {
    const kept = window.benchFired.filter((t) => t >= order.since);
    const gaps = kept.slice(1).map((t, i) => t - kept[i]);
    return { now: performance.now(), gaps, visibility: document.visibilityState };
  },
  now() { return { now: performance.now() }; },
};
</script>
"""


def _wait(what, probe, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise TimeoutError(what)


def _measure(site, pid, seconds):
    """Idle CPU of the tree over `seconds`, and the pace of the page meanwhile."""
    since = site.order({"op": "now"}, timeout=60)["ok"]["now"]
    before = tree(pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    after = tree(pid)
    window = time.monotonic() - t0
    used = tree_cpu_delta(before, after)
    pace = site.order({"op": "pace", "since": since}, timeout=60)["ok"]
    gaps = sorted(pace["gaps"])
    return {
        "cpu_pct": 100.0 * sum(t for _c, t in used.values()) / TICKS / window,
        "visibility": pace["visibility"],
        "firings_per_s": len(gaps) / (seconds or 1),
        "gap_median_ms": statistics.median(gaps) if gaps else None,
        "gap_max_ms": gaps[-1] if gaps else None,
    }, {**before, **after}


def run_once(binary, site, display, bus, seconds):
    root = tempfile.mkdtemp(prefix="velquor-hidden-pace-")
    env = private_env(root, display.name, bus.address)
    seen = {}
    site.begin_run()
    proc = processes.spawn([binary], env=env, log=os.path.join(root, "stderr.log"))
    screen = Screen(display.name)
    try:
        site.wait_load("/dashboard", timeout=120)
        main = _wait("the main window", lambda: next(
            (w for w in screen.windows_of(proc.pid) if w.title == MAIN_TITLE and w.viewable), None))
        site.order({"op": "busy"}, timeout=60)
        time.sleep(SETTLE_S)
        shown, more = _measure(site, proc.pid, seconds)
        seen.update(more)
        screen.request_close(main.id)
        _wait("the main window to be hidden", lambda: not screen.window(main.id).viewable)
        time.sleep(SETTLE_S)
        hidden, more = _measure(site, proc.pid, seconds)
        seen.update(more)
        return {"shown": shown, "hidden": hidden}
    finally:
        site.end_run()
        seen.update(tree(proc.pid))
        screen.close()
        processes.stop(proc)
        _reap(seen)
        shutil.rmtree(root, ignore_errors=True)


def _fmt(value, unit=""):
    return "–" if value is None else f"{value:.0f}{unit}" if unit == " ms" else f"{value:.2f}{unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--shell-alt", help="a second build, measured the same way (D)")
    parser.add_argument("--port", type=int, default=18793)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0, help="length of each measuring window")
    args = parser.parse_args()

    programs = [("A", args.shell)] + ([("D", args.shell_alt)] if args.shell_alt else [])
    work = tempfile.mkdtemp(prefix="velquor-hidden-pace-")
    site = BenchSite(args.port, extra_script=_BUSY_SCRIPT).start()
    display = Display(work).start()
    bus = SessionBus(work).start()
    notify = NotificationServer(bus, WITH_ACTIONS).start()
    results = {key: [] for key, _ in programs}
    try:
        for round_no in range(args.runs):
            for key, binary in programs:
                print(f"[hidden-pace] round {round_no + 1}: {key}", file=sys.stderr, flush=True)
                r = run_once(binary, site, display, bus, args.seconds)
                print(f"[hidden-pace]   shown {r['shown']}\n[hidden-pace]   hidden {r['hidden']}",
                      file=sys.stderr, flush=True)
                results[key].append(r)
    finally:
        notify.stop()
        bus.stop()
        display.stop()
        site.stop()
        shutil.rmtree(work, ignore_errors=True)

    def med(key, state, field):
        values = [r[state][field] for r in results[key] if r[state][field] is not None]
        return statistics.median(values) if values else None

    print(f"\nBusy dashboard (4 Hz timers), medians of {args.runs} run(s), "
          f"{args.seconds:.0f} s windows:\n")
    print("| build | main | idle CPU (% of a core) | 250 ms timer: firings/s | median gap | largest gap |")
    print("|---|---|---:|---:|---:|---:|")
    for key, binary in programs:
        for state in ("shown", "hidden"):
            print(f"| {key} | {state} | {_fmt(med(key, state, 'cpu_pct'))} | "
                  f"{_fmt(med(key, state, 'firings_per_s'))} | {_fmt(med(key, state, 'gap_median_ms'), ' ms')} | "
                  f"{_fmt(med(key, state, 'gap_max_ms'), ' ms')} |")
    for key, binary in programs:
        print(f"\n{key}: {binary}")


if __name__ == "__main__":
    main()
