#!/usr/bin/python3
"""A long run shaped like a trading day, with memory sampled all along.

One run of the real shell (release build for the loopback fixture site) under
Xvfb + openbox and a private D-Bus session with a notification server that
supports actions and a tray watcher. The day is cut into blocks. In each
block the dashboard page runs a fixed mix of page calls through its bridge,
one cycle of twelve after another:

  open_chart X, mx_toast, open_chart Y, list_charts, mx_toast,
  open_panel P (every tenth cycle, else list_charts), mx_toast,
  close_charts, open_chart X, mx_toast, close_charts, mx_toast

with X, Y and P walking through 40 symbols and the four panels, so pooled
windows are navigated, raised and freed, and the pool is now and then full.
Between blocks the script acts as the user does: it closes every visible
pop-out (the panels among them) with the window manager's close request,
clicks the tray icon or one of its menu rows, presses one of the five
global shortcuts, clicks the latest alert, and now and then closes main to
the tray, where it stays for the next block. Halfway through, the web process
is killed; the windows reload their pages and the day goes on.

After every block it samples the VmRSS of the velquor process (with its
anonymous and shared-memory parts) and the PSS (smaps_rollup) of each
process of its tree. It prints a table of a few
checkpoints, writes every sample to --json and plots them to --png (with
Debian's python3-matplotlib; without it the plot is skipped and said so).

    bench/trading_day.py --ops 50000 --png BENCHMARKS-trading-day.png

Figures only; nothing fails on memory or time.
"""

import argparse
import json
import os
import shutil
import signal
import sys
import tempfile
import time

from gi.repository import GLib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

from harness import desktop, processes  # noqa: E402
from harness.bus import WITH_ACTIONS, NotificationServer, SessionBus  # noqa: E402
from harness.display import Display  # noqa: E402
from harness.shell import MAIN_TITLE, private_env  # noqa: E402
from harness.tray import TrayItem, Watcher, wait_registration  # noqa: E402
from harness.x11 import Screen  # noqa: E402

from bench_site import BenchSite  # noqa: E402
from run_bench import _reap, tree, tree_memory  # noqa: E402

STALL_S = 30
CYCLE_OPS = 12
SYMBOLS = [f"S{i:02d}" for i in range(40)]
PANELS = ["movers", "breakout", "ep", "news"]
TRAY_ROWS = ["Open Velquor", "Market Scanners", "Live News"]
SHORTCUTS = ["ctrl+k", "ctrl+alt+1", "ctrl+alt+2", "ctrl+alt+3", "ctrl+alt+4"]

# The page side: one order runs `n` cycles from cycle `start`. Every call is
# raced against a 30 s timer; a call that loses is counted as a stall.
DAY_SCRIPT = """
<script>
'use strict';
window.benchExtra = {
  async day(order, post) {
    const api = window.velquorDesktop;
    let stalls = 0, errors = 0, calls = 0;
    const call = async (cmd, args) => {
      let timer;
      calls++;
      const late = new Promise((resolve) => { timer = setTimeout(() => resolve('stall'), %(stall_ms)d); });
      try {
        if (await Promise.race([api.invoke(cmd, args).then(() => 'ok'), late]) === 'stall') stalls++;
      } catch (e) {
        errors++;
      } finally {
        clearTimeout(timer);
      }
    };
    const syms = order.syms, panels = order.panels;
    const toast = (c, i) => call('mx_toast', { title: 'Alert ' + c + '.' + i,
                                               body: syms[c %% syms.length] + ' crossed its level',
                                               url: '/quote/' + syms[c %% syms.length] });
    const t0 = performance.now();
    for (let c = order.start; c < order.start + order.n; c++) {
      const x = syms[c %% syms.length], y = syms[(c * 7 + 3) %% syms.length];
      await call('open_chart', { sym: x });
      await toast(c, 0);
      await call('open_chart', { sym: y });
      await call('list_charts');
      await toast(c, 1);
      if (c %% 10 === 0) await call('open_panel', { kind: panels[(c / 10) %% panels.length] });
      else await call('list_charts');
      await toast(c, 2);
      await call('close_charts');
      await call('open_chart', { sym: x });
      await toast(c, 3);
      await call('close_charts');
      await toast(c, 4);
    }
    return { calls, stalls, errors, ms: performance.now() - t0 };
  },
};
</script>
""" % {"stall_ms": STALL_S * 1000}


def rss_kib(pid):
    """VmRSS and its parts: private anonymous, file pages, shared memory."""
    found = {}
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
                    found[key] = int(line.split()[1])
    except OSError:
        pass
    return found


def role(name):
    for key, label in (("WebKitWebProcess", "web"), ("WebKitNetworkProcess", "network"),
                       ("velquor", "shell")):
        if key in name:
            return label
    return "other"


def sample(pid, ops, label=""):
    pss, per = tree_memory(pid)
    by_role = {}
    for p in per:
        r = role(p.get("name", ""))
        by_role[r] = by_role.get(r, 0) + p.get("Pss", 0)
    rss = rss_kib(pid)
    return {"ops": ops, "t": time.monotonic(), "label": label, "rss_kib": rss.get("VmRSS"),
            "rss_anon_kib": rss.get("RssAnon"), "rss_shmem_kib": rss.get("RssShmem"),
            "tree_pss_kib": pss, "tree_pss_anon_kib": sum(p.get("Pss_Anon", 0) for p in per),
            "pss_by_role_kib": by_role, "processes": len(per)}


def web_processes(pid):
    return [p for p, (comm, _t, _s) in tree(pid).items() if comm.startswith("WebKitWebProces")]


class User:
    """What the person at the desk does between blocks, in turn."""

    def __init__(self, display, shell_pid, tray, notifier):
        self.display, self.pid, self.tray, self.notifier = display, shell_pid, tray, notifier
        self.screen = Screen(display.name)
        self.turn = 0
        self.ops = 0

    def close(self):
        self.screen.close()

    def act(self, alerts_raised):
        self.turn += 1
        windows = self.screen.windows_of(self.pid)
        # Close every visible pop-out, as its title-bar button would.
        for w in windows:
            if w.viewable and w.title != MAIN_TITLE:
                self.screen.request_close(w.id)
                self.ops += 1
        # Main goes to the tray every fifth turn and stays there a block;
        # otherwise the tray or a shortcut brings it (back) to the front.
        main = next((w for w in windows if w.title == MAIN_TITLE), None)
        if self.turn % 5 == 0 and main is not None and main.viewable:
            self.screen.request_close(main.id)
            self.ops += 1
            return
        if self.turn % 2:
            row = TRAY_ROWS[(self.turn // 2) % len(TRAY_ROWS)]
            if (self.turn // 2) % 4 == 3:
                self.tray.activate(0, 0)
            else:
                self.tray.click(row)
        else:
            desktop.press(self.display.name, SHORTCUTS[(self.turn // 2) % len(SHORTCUTS)])
        self.ops += 1
        # A click on the latest alert: the server numbers them from 1.
        if alerts_raised and self.turn % 3 == 0:
            self.notifier.emit("ActionInvoked", "us",
                               [GLib.Variant("u", alerts_raised), GLib.Variant("s", "default")])
            self.ops += 1


def plot(samples, kill_ops, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (Debian: python3-matplotlib); no plot", file=sys.stderr)
        return False
    ops = [s["ops"] for s in samples]
    mib = lambda key: [s[key] / 1024 for s in samples]  # noqa: E731
    role_mib = lambda r: [s["pss_by_role_kib"].get(r, 0) / 1024 for s in samples]  # noqa: E731
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(9, 7), sharex=True)
    top.plot(ops, mib("tree_pss_kib"), label="tree PSS")
    top.plot(ops, mib("tree_pss_anon_kib"), label="tree PSS, anonymous")
    top.plot(ops, role_mib("web"), label="web process PSS")
    top.plot(ops, role_mib("network"), label="network process PSS")
    top.set_ylabel("MiB")
    top.set_ylim(bottom=0)
    top.legend(loc="lower right")
    top.set_title("Velquor shell over a trading day")
    bottom.plot(ops, mib("rss_kib"), label="velquor VmRSS", color="tab:red")
    bottom.plot(ops, mib("rss_anon_kib"), label="velquor RssAnon", color="tab:purple")
    bottom.set_ylabel("MiB")
    bottom.set_xlabel("operations (page calls, tray, shortcuts, closes, clicks)")
    bottom.legend(loc="lower right")
    for ax in (top, bottom):
        ax.grid(alpha=0.3)
        if kill_ops is not None:
            ax.axvline(kill_ops, color="grey", linestyle="--")
    if kill_ops is not None:
        top.annotate("web process killed", (kill_ops, top.get_ylim()[1] * 0.9), rotation=90,
                     fontsize=8, ha="right", va="top")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    return True


def slope(samples, key, lo, hi):
    """Least-squares slope of key (MiB per 10,000 ops) over the samples in [lo, hi) of the ops."""
    pts = [(s["ops"], s[key] / 1024) for s in samples if lo <= s["ops"] < hi]
    if len(pts) < 3:
        return None
    n = len(pts)
    mx = sum(x for x, _ in pts) / n
    my = sum(y for _, y in pts) / n
    sxx = sum((x - mx) ** 2 for x, _ in pts)
    return 10000 * sum((x - mx) * (y - my) for x, y in pts) / sxx if sxx else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shell", default=os.path.join(ROOT, "build-bench-shell", "src", "platform",
                                                        "gtk", "velquor"))
    parser.add_argument("--port", type=int, default=18793)
    parser.add_argument("--ops", type=int, default=50000, help="operations in all (at least)")
    parser.add_argument("--block", type=int, default=20, help="page cycles of 12 calls per block")
    parser.add_argument("--no-kill", action="store_true", help="leave the web process alone")
    parser.add_argument("--json", help="write every sample here")
    parser.add_argument("--png", help="plot the samples here")
    parser.add_argument("--keep", action="store_true", help="keep the run's directory (logs)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velquor-day-")
    site = BenchSite(args.port, extra_script=DAY_SCRIPT).start()
    display = Display(work).start()
    bus = SessionBus(work).start()
    notifier = NotificationServer(bus, WITH_ACTIONS).start()
    watcher = Watcher(bus.address).start()
    env = private_env(work, display.name, bus.address)
    result = {"command": " ".join(["bench/trading_day.py"] + sys.argv[1:]), "samples": [],
              "blocks": 0, "page_calls": 0, "user_ops": 0, "stalls": 0, "errors": 0}
    seen, user, kill_ops = {}, None, None
    t0 = time.monotonic()
    site.begin_run()
    proc = processes.spawn([args.shell], env=env, log=os.path.join(work, "velquor.stderr"))
    try:
        site.wait_load("/dashboard", timeout=120)
        registration = wait_registration(watcher, proc.pid, bus)
        user = User(display, proc.pid, TrayItem(bus, registration.sender), notifier)
        time.sleep(2.0)
        result["samples"].append(sample(proc.pid, 0, "loaded"))
        cycle, alerts, ops = 0, 0, 0
        while ops < args.ops:
            if not args.no_kill and kill_ops is None and ops >= args.ops // 2:
                victims = web_processes(proc.pid)
                seen.update(tree(proc.pid))
                # Every page order in flight dies with it; pages that reload
                # ask afresh.
                for p in victims:
                    os.kill(p, signal.SIGKILL)
                site.end_run()
                site.begin_run()
                kill_ops = ops
                result["killed"] = {"ops": ops, "pids": victims}
                print(f"[day] killed web process {victims} at {ops} ops", file=sys.stderr, flush=True)
                site.wait_load("/dashboard", timeout=120)
                time.sleep(2.0)
                result["samples"].append(sample(proc.pid, ops, "after kill"))
            answer = site.order({"op": "day", "start": cycle, "n": args.block, "syms": SYMBOLS,
                                 "panels": PANELS}, timeout=60, quiet=3 * STALL_S)
            seen.update(tree(proc.pid))
            if "ok" not in answer:
                raise RuntimeError(f"block at cycle {cycle} failed: {answer}")
            ok = answer["ok"]
            cycle += args.block
            alerts += 5 * args.block
            result["page_calls"] += ok["calls"]
            result["stalls"] += ok["stalls"]
            result["errors"] += ok["errors"]
            user.act(alerts)
            result["blocks"] += 1
            ops = result["page_calls"] + user.ops
            s = sample(proc.pid, ops)
            result["samples"].append(s)
            if result["blocks"] % 25 == 0:
                print(f"[day] {ops} ops, {time.monotonic() - t0:.0f} s: velquor VmRSS "
                      f"{s['rss_kib'] / 1024:.1f} MiB, tree PSS {s['tree_pss_kib'] / 1024:.1f} MiB",
                      file=sys.stderr, flush=True)
        time.sleep(5.0)
        result["samples"].append(sample(proc.pid, ops, "settled"))
        result["user_ops"] = user.ops
        result["alive"] = proc.poll() is None
    finally:
        result["elapsed_s"] = time.monotonic() - t0
        if user is not None:
            user.close()
        site.end_run()
        seen.update(tree(proc.pid))
        processes.stop(proc)
        _reap(seen)
        watcher.stop()
        notifier.stop()
        bus.stop()
        display.stop()
        site.stop()
    samples = result["samples"]
    total = samples[-1]["ops"]
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(result, f, indent=1)
    plotted = plot(samples, kill_ops, args.png) if args.png else False
    if args.keep:
        print(f"Run directory kept: {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)

    print(f"Trading day: {total:,} operations ({result['page_calls']:,} page calls, "
          f"{result['user_ops']:,} tray, shortcut, close and click actions) in {result['blocks']} "
          f"blocks, web process killed at {kill_ops}, {result['elapsed_s'] / 60:.1f} min")
    print("| operations | velquor VmRSS (MiB) | of which anon / shmem | tree PSS (MiB) | tree PSS anon "
          "| web PSS (MiB) | network PSS (MiB) | processes |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    picks = {0, len(samples) - 1}
    for frac in (0.1, 0.25, 0.45, 0.55, 0.75, 0.9):
        picks.add(min(range(len(samples)), key=lambda i: abs(samples[i]["ops"] - frac * total)))
    picks.update(i for i, s in enumerate(samples) if s["label"])
    for i in sorted(picks):
        s = samples[i]
        r = s["pss_by_role_kib"]
        print(f"| {s['ops']:,}{' (' + s['label'] + ')' if s['label'] else ''} | {s['rss_kib'] / 1024:.1f} "
              f"| {s['rss_anon_kib'] / 1024:.1f} / {s['rss_shmem_kib'] / 1024:.1f} "
              f"| {s['tree_pss_kib'] / 1024:.1f} | {s['tree_pss_anon_kib'] / 1024:.1f} | {r.get('web', 0) / 1024:.1f} "
              f"| {r.get('network', 0) / 1024:.1f} | {s['processes']} |")
    half = kill_ops if kill_ops is not None else total // 2
    for key, name in (("rss_kib", "velquor VmRSS"), ("rss_anon_kib", "velquor RssAnon"),
                      ("tree_pss_kib", "tree PSS"), ("tree_pss_anon_kib", "tree PSS anon")):
        early, late = slope(samples, key, total * 0.1, half), slope(samples, key, half + 1, total + 1)
        fmt = lambda v: "-" if v is None else f"{v:+.2f}"  # noqa: E731
        print(f"- {name}: slope {fmt(early)} MiB per 10,000 ops from 10 % to the "
              f"{'kill' if kill_ops is not None else 'half'}, {fmt(late)} after it")
    print(f"- stalled calls {result['stalls']}, bridge errors {result['errors']}, "
          f"shell alive at the end: {'yes' if result.get('alive') else 'NO'}")
    if args.png:
        print(f"- plot: {args.png}" if plotted else "- plot: not written (no matplotlib)")


if __name__ == "__main__":
    main()
