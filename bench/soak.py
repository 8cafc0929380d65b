#!/usr/bin/python3
"""Soaks the shell through its page bridge and reports its memory and debug log.

One run of the real shell (release build for the loopback fixture site) under
Xvfb + openbox and a private D-Bus session with a notification server that
supports actions. The dashboard page runs the loops itself, in phases the
python side orders one after another (the page waits for the next order
between phases, so memory is sampled while the shell is quiet):

  warm-up   W cycles of invoke('open_chart', {sym}) + invoke('close_charts'),
            then W invoke('mx_toast', {title, body, url})       -> "before"
  charts    the remaining chart cycles                          -> "mid"
  toasts    the remaining alerts                                -> "after"
  settle    a few seconds of idle                               -> "settled"

Each open_chart makes the pooled pop-out aux-1 navigate to the chart page;
the loop waits only for the invoke answers, never for that page's load.
A call with no answer for 30 s is recorded as a stall and the loop carries
on with the next call.

Memory: VmRSS of the velquor process and the total PSS (smaps_rollup) of its
process tree (UI, network and web processes). Growth is "after" - "before";
it is reported against 5 MB, nothing fails on it.

Debug log: the lines are counted by kind and compared to what the run should
have written: the boot banner once, then per cycle "open_chart: SYM" followed
by "aux assign aux-1 -> chart:SYM (<url>)", and no toast fallback line.

    bench/soak.py --shell build-bench-shell/src/platform/gtk/velquor

With --slow-server it runs another case instead: a notification server that
answers each Notify only after --slow-delay-ms (200 ms), and --slow-alerts
(1,000) alerts raised from the chart pop-out /quote/BENCH (the page with a
fine clock) as fast as the page's calls are answered. Meanwhile the same page times
invoke('list_charts') round trips, before the alerts (idle), while they are
raised (sending) and while the shell hands the waiting ones to the server
(draining). The server records what it was sent, so every alert is checked
off: shown as a toast, dropped from the full queue (one stderr line each), or
fallen back (a debug-log line), in the order raised and none twice.

    bench/soak.py --slow-server --shell build-bench-shell/src/platform/gtk/velquor
"""

import argparse
import collections
import json
import os
import re
import shutil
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
from harness.shell import BANNER, private_env  # noqa: E402

from bench_site import TIMING_PATH, BenchSite  # noqa: E402
from run_bench import _reap, tree, tree_memory, vm_rss_kib  # noqa: E402

SYMBOLS = ["AAPL", "MSFT", "NVDA", "TSLA", "AMZN"]
FALLBACK = "mx_toast: winrt failed, plugin fallback"
STALL_S = 30
GROWTH_LIMIT_MB = 5.0
SETTLE_S = 5.0

# The page side: one order runs one phase of the loop. Every call is raced
# against a 30 s timer; a call that loses is recorded as a stall and left
# behind. Progress goes to the server every 100 iterations.
SOAK_SCRIPT = """
<script>
'use strict';
// The pop-out floor program (bench/popout_floor.cpp) has no page API; its
// own message handler stands in for it, answering every call with null.
const floorApi = () => {
  const handler = window.webkit.messageHandlers.floor;
  const chart = (sym) => new URL('/quote/' + encodeURIComponent(sym) + '?desktop=1&chartonly=1', location.href).href;
  return { invoke: (cmd, args) => handler.postMessage(cmd === 'open_chart' ? { op: cmd, url: chart(args.sym) } : { op: cmd }) };
};
window.benchExtra = {
  async soak(order, post) {
    const api = window.velquorDesktop || floorApi();
    const stalls = [], errors = [];
    const call = async (cmd, args, k) => {
      let timer;
      const late = new Promise((resolve) => { timer = setTimeout(() => resolve('stall'), %(stall_ms)d); });
      try {
        const won = await Promise.race([api.invoke(cmd, args).then(() => 'ok'), late]);
        if (won === 'stall') stalls.push({ cmd, k, at: new Date().toISOString() });
      } catch (e) {
        if (errors.length < 20) errors.push({ cmd, k, err: String(e && e.message || e) });
        else errors.push(null);
      } finally {
        clearTimeout(timer);
      }
    };
    const t0 = performance.now();
    for (let i = 0; i < order.n; i++) {
      const k = order.start + i;
      const sym = order.syms[k %% order.syms.length];
      if (order.kind === 'chart') {
        await call('open_chart', { sym }, k);
        await call('close_charts', undefined, k);
      } else {
        await call('mx_toast', { title: 'Alert ' + sym + ' #' + k,
                                 body: sym + ' crossed its level (' + k + ')',
                                 url: '/quote/' + sym }, k);
      }
      if ((i + 1) %% 100 === 0)
        post('/__progress', { kind: order.kind, done: k + 1, stalls: stalls.length }).catch(() => {});
    }
    return { kind: order.kind, n: order.n, ms: performance.now() - t0, stalls,
             errors: errors.length, first_errors: errors.filter(Boolean) };
  },
  // Alerts against a slow notification server, with the bridge's round trip
  // sampled all along by a second loop on the same page.
  async slowAlerts(order, post) {
    const api = window.velquorDesktop;
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const rtt = { idle: [], sending: [], draining: [] };
    const stalls = [];
    let phase = 'idle', stop = false, errors = 0;
    // A call unanswered for the stall time is recorded and left behind.
    const call = async (cmd, args) => {
      let timer;
      const late = new Promise((resolve) => { timer = setTimeout(() => resolve('stall'), %(stall_ms)d); });
      try {
        if (await Promise.race([api.invoke(cmd, args).then(() => 'ok'), late]) === 'stall')
          stalls.push({ cmd, phase, at: new Date().toISOString() });
      } catch (e) {
        errors++;
      } finally {
        clearTimeout(timer);
      }
    };
    const sampler = (async () => {
      while (!stop) {
        const t0 = performance.now();
        await call('list_charts', undefined);
        rtt[phase].push(Math.round((performance.now() - t0) * 100) / 100);
        await sleep(order.gap_ms);
      }
    })();
    await sleep(order.idle_ms);
    phase = 'sending';
    const answers = [];
    const t0 = performance.now();
    for (let i = 0; i < order.n; i++) {
      const a0 = performance.now();
      await call('mx_toast', { title: order.tag + ' #' + i, body: 'alert ' + i, url: '/quote/AAPL' });
      answers.push(Math.round((performance.now() - a0) * 100) / 100);
      if (order.interval_ms) await sleep(order.interval_ms);
      if ((i + 1) %% 100 === 0) post('/__progress', { kind: order.tag, done: i + 1 }).catch(() => {});
    }
    const sent_ms = performance.now() - t0;
    phase = 'draining';
    for (let waited = 0; waited < order.hold_ms; waited += 1000) {
      await sleep(1000);
      post('/__progress', { kind: order.tag + ' drain', waited }).catch(() => {});
    }
    stop = true;
    await sampler;
    // Summaries only: the raw samples of a long case make a result too big
    // to post back reliably.
    const summary = (values) => {
      const v = Float64Array.from(values).sort();
      const pick = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
      return v.length ? { n: v.length, p50: pick(0.5), p99: pick(0.99), max: v[v.length - 1],
                          mean: v.reduce((a, b) => a + b, 0) / v.length } : { n: 0 };
    };
    return { rtt: { idle: summary(rtt.idle), sending: summary(rtt.sending), draining: summary(rtt.draining) },
             answers: summary(answers), sent_ms, errors, stalls };
  },
};
</script>
""" % {"stall_ms": STALL_S * 1000}


def rss_parts_kib(pid):
    """The parts of VmRSS: private anonymous memory, file pages (mostly the
    libraries' code) and shared memory (the engine's frame buffers)."""
    parts = {}
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in ("RssAnon", "RssFile", "RssShmem"):
                    parts[key] = int(line.split()[1])
    except OSError:
        pass
    return parts


def keep_smaps(where, pid, label):
    if not where:
        return
    os.makedirs(where, exist_ok=True)
    try:
        with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return
    with open(os.path.join(where, f"{label}.smaps"), "w", encoding="utf-8") as f:
        f.write(text)


def sample(pid, label, t0):
    pss, per = tree_memory(pid)
    s = {"label": label, "t_s": round(time.monotonic() - t0, 1), "rss_kib": vm_rss_kib(pid),
         "rss_parts_kib": rss_parts_kib(pid),
         "tree_pss_kib": pss, "tree_pss_anon_kib": sum(p.get("Pss_Anon", 0) for p in per),
         "processes": [{k: p.get(k) for k in ("pid", "name", "Rss", "Pss", "Pss_Anon")} for p in per]}
    print(f"[soak] {label:8s} t={s['t_s']:7.1f}s  velquor VmRSS {s['rss_kib'] / 1024:7.1f} MiB  "
          f"tree PSS {pss / 1024:7.1f} MiB (anon {s['tree_pss_anon_kib'] / 1024:.1f}), "
          f"{len(per)} processes", file=sys.stderr, flush=True)
    return s


def check_log(path, origin, chart_cycles):
    """Counts the debug log's lines by kind and compares them to the run."""
    line_re = re.compile(r"^\[(\d+)\] (.*)$")
    with open(path, encoding="utf-8", errors="replace") as f:
        messages = [m.group(2) if (m := line_re.match(x)) else x for x in f.read().splitlines()]
    kinds = collections.Counter()
    for m in messages:
        if m == BANNER:
            kinds["banner"] += 1
        elif m.startswith("open_chart: "):
            kinds["open_chart"] += 1
        elif m.startswith("aux assign "):
            kinds["aux assign"] += 1
        elif m == FALLBACK:
            kinds["toast fallback"] += 1
        else:
            kinds["other"] += 1
    expected = {"banner": 1, "open_chart": chart_cycles, "aux assign": chart_cycles,
                "toast fallback": 0, "other": 0}
    # The exact sequence: the banner, then the two lines of each cycle in order.
    want = [BANNER]
    for k in range(chart_cycles):
        sym = SYMBOLS[k % len(SYMBOLS)]
        want += [f"open_chart: {sym}",
                 f"aux assign aux-1 -> chart:{sym} ({origin}/quote/{sym}?desktop=1&chartonly=1)"]
    first_diff = next((i for i, (a, b) in enumerate(zip(messages, want)) if a != b), None)
    if first_diff is None and len(messages) != len(want):
        first_diff = min(len(messages), len(want))
    others = [m for m in messages if not (m == BANNER or m.startswith(("open_chart: ", "aux assign ")))]
    return {
        "lines": len(messages),
        "counts": dict(kinds),
        "expected": expected,
        "counts_match": all(kinds.get(k, 0) == v for k, v in expected.items()),
        "sequence_match": first_diff is None,
        "first_difference": None if first_diff is None else {
            "index": first_diff,
            "got": messages[first_diff] if first_diff < len(messages) else None,
            "want": want[first_diff] if first_diff < len(want) else None},
        "other_examples": others[:5],
    }


SLOW_SERVER = os.path.join(HERE, "slow_notification_server.py")
DROPPED_LINE = "velquor: alert queue full; the oldest waiting alert was dropped"
QUEUE_CAPACITY = 128  # Alerts::kDefaultCapacity


class SlowServer:
    def __init__(self, bus, delay_ms):
        self.bus, self.delay_ms, self.proc = bus, delay_ms, None

    def start(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        self.proc = processes.spawn(["/usr/bin/python3", SLOW_SERVER, "--delay-ms", str(self.delay_ms)],
                                    env=env, log=os.path.join(self.bus.workdir, "slow-server.log"))
        deadline = time.monotonic() + 30
        while not self.bus.has_owner("org.freedesktop.Notifications"):
            if time.monotonic() > deadline:
                raise RuntimeError("the slow notification server did not come up")
            time.sleep(0.1)
        return self

    def stats(self):
        count, summaries, kinds = self.bus.call(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "net.velquor.Bench",
            "Stats", None, "(uasas)")
        return count, list(zip(summaries, kinds))

    def stop(self):
        processes.stop(self.proc)


def account(tag, n, seen, dropped, fallbacks):
    """Checks the alerts of one case off against what the server was sent."""
    numbers = [int(summary.rsplit("#", 1)[1]) for summary, _kind in seen
               if summary.startswith(tag + " #")]
    return {"raised": n, "shown": len(numbers), "dropped": dropped, "fallbacks": fallbacks,
            "toasts": sum(1 for summary, kind in seen if summary.startswith(tag + " #") and kind == "toast"),
            "in_order": numbers == sorted(numbers), "none_twice": len(numbers) == len(set(numbers)),
            "all_accounted": len(numbers) + dropped == n}


def slow_server_case(args):
    """1,000 alerts against a server that answers each Notify after 200 ms."""
    origin = f"http://www.velquor.localhost:{args.port}"
    work = tempfile.mkdtemp(prefix="velquor-soak-slow-")
    site = BenchSite(args.port, extra_script=SOAK_SCRIPT).start()
    display = Display(work).start()
    bus = SessionBus(work).start()
    server = SlowServer(bus, args.slow_delay_ms).start()
    env = private_env(work, display.name, bus.address)
    log_path = os.path.join(env["TMPDIR"], "velquor-debug.log")
    stderr_path = os.path.join(work, "velquor.stderr")
    result = {"command": " ".join(["bench/soak.py"] + sys.argv[1:]), "origin": origin,
              "delay_ms": args.slow_delay_ms, "cases": []}
    seen = {}
    site.begin_run()
    proc = processes.spawn([args.shell], env=env, log=stderr_path)
    delay_s = args.slow_delay_ms / 1000

    def count_in(path, text):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read().count(text)
        except FileNotFoundError:
            return 0

    try:
        site.wait_load("/dashboard", timeout=120)
        site.order({"op": "open_chart", "sym": "BENCH"}, timeout=60)
        site.wait_load(TIMING_PATH, timeout=60)
        time.sleep(2.0)
        for tag, interval_ms in (("burst", 0),):
            before_count, _ = server.stats()
            dropped_before = count_in(stderr_path, DROPPED_LINE)
            fallbacks_before = count_in(log_path, FALLBACK)
            # Long enough for a full queue to drain at one alert per delay.
            backlog = min(args.slow_alerts, QUEUE_CAPACITY + 1)
            hold_ms = int((backlog * delay_s + 5) * 1000)
            began = time.monotonic()
            answer = site.order({"op": "slowAlerts", "tag": tag, "n": args.slow_alerts,
                                 "interval_ms": interval_ms, "gap_ms": 5, "idle_ms": 3000,
                                 "hold_ms": hold_ms}, timeout=60, page=TIMING_PATH, quiet=3 * STALL_S)
            seen.update(tree(proc.pid))
            if "ok" not in answer:
                raise RuntimeError(f"slow-server case {tag} failed: {answer}")
            ok = answer["ok"]
            # Wait until the server has stopped receiving.
            last, still = -1, 0
            while still < 3:
                count, _ = server.stats()
                still = still + 1 if count == last else 0
                last = count
                time.sleep(1.0)
            _, sent = server.stats()
            case = {"tag": tag, "interval_ms": interval_ms, "wall_s": time.monotonic() - began,
                    "sent_s": ok["sent_ms"] / 1000, "errors": ok["errors"], "stalls": ok["stalls"],
                    "mx_toast_ms": ok["answers"], "rtt_ms": ok["rtt"],
                    "notify_calls": last - before_count,
                    "accounting": account(tag, args.slow_alerts, sent[before_count:],
                                          count_in(stderr_path, DROPPED_LINE) - dropped_before,
                                          count_in(log_path, FALLBACK) - fallbacks_before)}
            result["cases"].append(case)
            brief = {k: v for k, v in case.items() if k != "stalls"}
            print(f"[soak] slow {tag}: {json.dumps(brief)}, stalls {len(case['stalls'])}",
                  file=sys.stderr, flush=True)
        result["alive"] = proc.poll() is None
    finally:
        site.end_run()
        seen.update(tree(proc.pid))
        processes.stop(proc)
        _reap(seen)
        server.stop()
        bus.stop()
        display.stop()
        site.stop()
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(result, f, indent=1)
    if args.keep:
        print(f"Run directory kept: {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)

    print(f"Slow notification server: each Notify answered after {args.slow_delay_ms} ms; "
          f"{args.slow_alerts:,} alerts per case, raised from {TIMING_PATH}")
    print("| case | raised in (s) | mx_toast answer p50 / p99 (ms) | round trip idle p50 / p99 (ms) "
          "| while raising p50 / p99 (ms) | while draining p50 / p99 (ms) | toasts | dropped "
          "| fallbacks | in order, none twice |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for c in result["cases"]:
        r, a, acc = c["rtt_ms"], c["mx_toast_ms"], c["accounting"]
        pair = lambda q: f"{q['p50']:.2f} / {q['p99']:.2f}" if q["n"] else "-"  # noqa: E731
        label = "burst" if not c["interval_ms"] else f"one per {c['interval_ms']} ms"
        print(f"| {label} | {c['sent_s']:.1f} | {pair(a)} | {pair(r['idle'])} | {pair(r['sending'])} "
              f"| {pair(r['draining'])} | {acc['toasts']} | {acc['dropped']} | {acc['fallbacks']} "
              f"| {'yes' if acc['in_order'] and acc['none_twice'] and acc['all_accounted'] else 'NO'} |")
    for c in result["cases"]:
        r = c["rtt_ms"]
        print(f"- {c['tag']}: round-trip samples idle {r['idle']['n']}, raising {r['sending']['n']}, "
              f"draining {r['draining']['n']}; max while raising {r['sending'].get('max', 0):.2f} ms, "
              f"while draining {r['draining'].get('max', 0):.2f} ms; bridge errors {c['errors']}, "
              f"stalled calls {len(c['stalls'])}; "
              f"accounting {c['accounting']}")
    print(f"Shell alive at the end: {'yes' if result.get('alive') else 'NO'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shell", default=os.path.join(ROOT, "build-bench-shell", "src", "platform",
                                                        "gtk", "velquor"))
    parser.add_argument("--port", type=int, default=18793)
    parser.add_argument("--floor", help="soak this pop-out floor program (bench/popout_floor.cpp) instead "
                        "of the shell: the same chart cycles through its own message handler, for the "
                        "engine's own growth; alerts are answered and do nothing, and there is no log")
    parser.add_argument("--cycles", type=int, default=10000, help="open_chart + close_charts cycles")
    parser.add_argument("--toasts", type=int, default=10000, help="mx_toast alerts")
    parser.add_argument("--warmup", type=int, default=200,
                        help="cycles and alerts run before the first memory sample")
    parser.add_argument("--settle", type=float, default=SETTLE_S,
                        help="seconds of idle before the last sample (default %(default)s)")
    parser.add_argument("--json", help="write the figures here")
    parser.add_argument("--keep", action="store_true", help="keep the run's directory (logs)")
    parser.add_argument("--smaps", help="copy the shell's /proc/PID/smaps here at every checkpoint "
                                        "(read them with bench/smaps_diff.py)")
    parser.add_argument("--slow-server", action="store_true",
                        help="run the slow notification server case instead")
    parser.add_argument("--slow-alerts", type=int, default=1000)
    parser.add_argument("--slow-delay-ms", type=int, default=200)
    args = parser.parse_args()
    if args.slow_server:
        slow_server_case(args)
        return
    warm_c, warm_t = min(args.warmup, args.cycles), min(args.warmup, args.toasts)
    origin = f"http://www.velquor.localhost:{args.port}"

    work = tempfile.mkdtemp(prefix="velquor-soak-")
    site = BenchSite(args.port, extra_script=SOAK_SCRIPT).start()
    display = Display(work).start()
    bus = SessionBus(work).start()
    notifier = NotificationServer(bus, WITH_ACTIONS).start()
    env = private_env(work, display.name, bus.address)
    log_path = os.path.join(env["TMPDIR"], "velquor-debug.log")
    result = {"command": " ".join(["bench/soak.py"] + sys.argv[1:]), "cycles": args.cycles,
              "toasts": args.toasts, "warmup": args.warmup, "samples": [], "phases": []}
    seen = {}
    stalls = []
    t0 = time.monotonic()
    site.begin_run()
    proc = processes.spawn([args.floor or args.shell], env=env, log=os.path.join(work, "velquor.stderr"))
    try:
        site.wait_load("/dashboard", timeout=120)
        time.sleep(2.0)
        result["samples"].append(sample(proc.pid, "loaded", t0))
        keep_smaps(args.smaps, proc.pid, "loaded")

        def phase(kind, start, n):
            if n <= 0:
                return
            began = time.monotonic()
            answer = site.order({"op": "soak", "kind": kind, "start": start, "n": n, "syms": SYMBOLS},
                                timeout=60, quiet=3 * STALL_S)
            seen.update(tree(proc.pid))
            if "ok" not in answer:
                raise RuntimeError(f"soak phase {kind} failed: {answer}")
            ok = answer["ok"]
            stalls.extend(ok["stalls"])
            result["phases"].append({"kind": kind, "start": start, "n": n, "page_ms": ok["ms"],
                                     "wall_s": time.monotonic() - began, "stalls": len(ok["stalls"]),
                                     "errors": ok["errors"], "first_errors": ok["first_errors"]})
            per = "cycle" if kind == "chart" else "alert"
            print(f"[soak] {kind}: {n} from {start} in {ok['ms'] / 1000:.1f} s "
                  f"({ok['ms'] / n:.2f} ms per {per}), stalls {len(ok['stalls'])}, errors {ok['errors']}",
                  file=sys.stderr, flush=True)

        phase("chart", 0, warm_c)
        phase("toast", 0, warm_t)
        result["samples"].append(sample(proc.pid, "before", t0))
        keep_smaps(args.smaps, proc.pid, "before")
        phase("chart", warm_c, args.cycles - warm_c)
        result["samples"].append(sample(proc.pid, "mid", t0))
        keep_smaps(args.smaps, proc.pid, "mid")
        phase("toast", warm_t, args.toasts - warm_t)
        result["samples"].append(sample(proc.pid, "after", t0))
        keep_smaps(args.smaps, proc.pid, "after")
        time.sleep(args.settle)
        result["samples"].append(sample(proc.pid, "settled", t0))
        keep_smaps(args.smaps, proc.pid, "settled")
        result["alive"] = proc.poll() is None
        result["notify_calls"] = sum(1 for n in notifier.notifications())
    finally:
        result["elapsed_s"] = time.monotonic() - t0
        site.end_run()
        seen.update(tree(proc.pid))
        processes.stop(proc)
        _reap(seen)
        notifier.stop()
        bus.stop()
        display.stop()
        site.stop()

    result["stalls"] = stalls
    result["log"] = None if args.floor else check_log(log_path, origin, args.cycles)
    by = {s["label"]: s for s in result["samples"]}
    growth = {"rss_mib": (by["after"]["rss_kib"] - by["before"]["rss_kib"]) / 1024,
              "tree_pss_mib": (by["after"]["tree_pss_kib"] - by["before"]["tree_pss_kib"]) / 1024}
    growth.update({f"{k}_mib": (by["after"]["rss_parts_kib"].get(k, 0) - by["before"]["rss_parts_kib"].get(k, 0))
                   / 1024 for k in ("RssAnon", "RssFile", "RssShmem")})
    growth["tree_pss_anon_mib"] = (by["after"]["tree_pss_anon_kib"] - by["before"]["tree_pss_anon_kib"]) / 1024
    result["growth"] = growth
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(result, f, indent=1)
    if args.keep:
        result["workdir"] = work
    else:
        shutil.rmtree(work, ignore_errors=True)

    print(("Pop-out floor soak" if args.floor else "Soak") + f": {args.cycles:,} open_chart/close_charts cycles and {args.toasts:,} mx_toast alerts "
          f"(warm-up {args.warmup}), {result['elapsed_s'] / 60:.1f} min")
    print("| checkpoint | t (s) | velquor VmRSS (MiB) | of which anon / file / shmem | tree PSS (MiB) "
          "| tree PSS anon (MiB) | processes |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for s in result["samples"]:
        parts = " / ".join(f"{s['rss_parts_kib'].get(k, 0) / 1024:.1f}" for k in ("RssAnon", "RssFile", "RssShmem"))
        print(f"| {s['label']} | {s['t_s']:.0f} | {s['rss_kib'] / 1024:.1f} | {parts} | {s['tree_pss_kib'] / 1024:.1f} "
              f"| {s['tree_pss_anon_kib'] / 1024:.1f} | {len(s['processes'])} |")
    print(f"Growth after warm-up (after - before): VmRSS {growth['rss_mib']:+.1f} MiB, "
          f"tree PSS {growth['tree_pss_mib']:+.1f} MiB (reference: below {GROWTH_LIMIT_MB:.0f} MB: "
          f"{'yes' if growth['rss_mib'] * 1.048576 < GROWTH_LIMIT_MB else 'no'} for VmRSS)")
    print(f"  VmRSS by part: anon {growth['RssAnon_mib']:+.1f}, file {growth['RssFile_mib']:+.1f}, "
          f"shmem {growth['RssShmem_mib']:+.1f} MiB; tree PSS anon {growth['tree_pss_anon_mib']:+.1f} MiB "
          f"(PSS of file pages moves with whatever else maps the same libraries)")
    for p in result["phases"]:
        unit = "cycle" if p["kind"] == "chart" else "alert"
        print(f"- phase {p['kind']} {p['start']}..{p['start'] + p['n']}: {p['page_ms'] / 1000:.1f} s in the page "
              f"({p['page_ms'] / p['n']:.2f} ms per {unit}), stalls {p['stalls']}, errors {p['errors']}")
    print(f"Stalled calls (no answer within {STALL_S} s): {len(stalls)}"
          + (f": {stalls[:10]}" if stalls else ""))
    print(f"Notify calls seen by the notification server: {result.get('notify_calls')} "
          f"(expected {args.toasts})")
    log = result["log"]
    if log is None:
        print("Debug log: none (the floor program writes none)")
    else:
        print(f"Debug log: {log['lines']} lines; counts {log['counts']}; expected {log['expected']}; "
              f"counts match: {'yes' if log['counts_match'] else 'NO'}; "
              f"exact sequence: {'yes' if log['sequence_match'] else 'NO, first at ' + str(log['first_difference'])}")
        if log["other_examples"]:
            print(f"  other lines, first few: {log['other_examples']}")
    if args.keep:
        print(f"Run directory kept: {work}")


if __name__ == "__main__":
    main()
