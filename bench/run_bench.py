#!/usr/bin/python3
"""Measures the shell against the engine's floor programs and Chromium, then
runs the micro-benchmarks, and prints (and records) one table.

Programs, run interleaved A B C E F G A B C E F G ... on one desktop of the
user's kind: a 1920x1080 Xvfb screen with openbox, one private D-Bus session
with a status-notifier watcher (the tray's host) and dunst (a notification
server), each run with fresh per-user directories (or, with --kept-profile,
each program on the one home its warm-up run made):
  A  the shell (velquor, release build for the loopback fixture site);
  B  the floor: one GtkWindow + one sandboxed WebKitWebView on the same address;
  C  Debian's Chromium as an app window on the same address;
  E  the pop-out floor: the dashboard and three pooled windows;
  F  the bridge floor: one view on the timing page whose script-message
     handler with reply answers a fixed array at once;
  G  the floor B with a persistent profile made as the shell makes its own;
  H  (optional) the pop-out floor E with that profile;
  I  (optional) the pop-out floor E whose pooled views carry the shell's two
     document-start scripts (the page API and the bridge's listener).

Figures per run (the table shows medians):
  - start-up: from exec to the dashboard's `load` report reaching the server;
    for the shell also the timeline of its start sequence (the marks it
    writes with VELQUOR_START_TIMELINE set);
  - CPU of the process tree in 1 s buckets from load to the end of the idle
    window, which shows what the settle (--settle, default 12 s) lets pass;
  - PSS: sum of Pss in /proc/<pid>/smaps_rollup over the program's process
    tree, after the settle;
  - idle CPU: utime+stime of every tree member over the following 10 s, as a
    percentage of one core;
  - shell and F: the bridge round trip (2,000 sequential calls timed in a
    cross-origin-isolated page), with the CPU time each kind of process
    spent on a call; shell and E: open_chart to the pop-out
    page's `load` report, and a short soak of open/close cycles.
Then the ratios each round gives (A/B, A/G, A/E, A/F) with their spread over the
rounds, the stripped size of the shell binary and the micro-benchmarks.

Benchmarks report figures: nothing here fails on a time.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

from harness import processes  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.display import Display  # noqa: E402
from harness.shell import private_env  # noqa: E402
from harness.tray import Watcher  # noqa: E402
from harness.wait import wait_until  # noqa: E402

from bench_site import TIMING_PATH, TIMING_SYMBOL, BenchSite  # noqa: E402
from rotation_stats import (median_timeline, paired_differences, paired_ratios,  # noqa: E402
                            parse_timeline, spread)

# After load, before the memory sample and the idle window: long enough for
# the engine's own work after a load (30-40 % of a core 3 s after it, 0.3 %
# at 10 s); the report shows the CPU in 1 s buckets so the choice is seen.
SETTLE_S = 12
# After a pop-out's load, before its memory sample.
POPOUT_SETTLE_S = 3.0
IDLE_S = 10
SCREEN = "1920x1080"
BRIDGE_CALLS = 2000
BRIDGE_WARM = 50
TICKS = os.sysconf("SC_CLK_TCK")
# The programs that open pop-outs (and soak them), and every program's key.
POPOUT_PROGRAMS = "ADEHI"
ALL_PROGRAMS = "ABCDEFGHI"
MARK_BEGIN = "<!-- bench:results:begin -->"
MARK_END = "<!-- bench:results:end -->"

CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-gpu",
                  "--no-sandbox"]


# --- /proc -------------------------------------------------------------------

def _stat(pid):
    """(comm, ppid, utime+stime ticks, starttime) of pid, or None."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return None
    comm = text[text.find("(") + 1:text.rfind(")")]
    fields = text[text.rfind(")") + 2:].split()
    # fields[0] is field 3 (state): utime is field 14, stime 15, starttime 22.
    return comm, int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[19])


def tree(pid):
    """{pid: (comm, cpu ticks, starttime)} for pid and all its descendants."""
    stats, children = {}, {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = _stat(int(entry))
            if st is not None:
                stats[int(entry)] = st
                children.setdefault(st[1], []).append(int(entry))
    found, queue = {}, [pid]
    while queue:
        p = queue.pop()
        if p in stats:
            comm, _ppid, ticks, start = stats[p]
            found[p] = (comm, ticks, start)
            queue.extend(children.get(p, []))
    return found


def _command(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            parts = [x.decode(errors="replace") for x in f.read().split(b"\0") if x]
    except OSError:
        return "?"
    if len(parts) == 1:
        # Some programs rewrite their command line into one string.
        parts = parts[0].split(" ")
    if not parts:
        return "?"
    name = os.path.basename(parts[0])
    kind = next((x.split("=", 1)[1] for x in parts if x.startswith("--type=")), None)
    return f"{name} ({kind})" if kind else name


def rollup(pid):
    """Pss, Pss_Anon, Pss_File, Pss_Shmem in KiB from smaps_rollup."""
    out = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem", "Rss"):
                    out[key] = int(rest.split()[0])
    except OSError:
        pass
    return out


def tree_memory(pid):
    members = tree(pid)
    per = []
    for p, (comm, _t, _s) in sorted(members.items()):
        r = rollup(p)
        per.append({"pid": p, "name": _command(p), "comm": comm, **r})
    return sum(x.get("Pss", 0) for x in per), per


def tree_run_ns(pid):
    """{pid: (comm, ns on a CPU)} for pid and its descendants, from each
    thread's schedstat: nanoseconds, where the stat file counts 10 ms ticks."""
    out = {}
    for p, (comm, _ticks, _start) in tree(pid).items():
        total = 0
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/schedstat", encoding="ascii") as f:
                    total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        out[p] = (comm, total)
    return out


def cpu_by_kind(pid, before, after):
    """CPU time between two tree_run_ns samples, in µs, summed by the kind of
    process: the program itself ("ui"), its web and network processes."""
    kinds = {}
    for p, (comm, ns) in after.items():
        base = before.get(p, (comm, 0))[1]
        kind = ("ui" if p == pid else "web" if comm.startswith("WebKitWebProc")
                else "network" if comm.startswith("WebKitNetwork") else "other")
        kinds[kind] = kinds.get(kind, 0.0) + (ns - base) / 1000.0
    return kinds


def tree_cpu_delta(before, after):
    """CPU ticks the tree used between two samples, per process."""
    used = {}
    for p, (comm, ticks, start) in after.items():
        prev = before.get(p)
        base = prev[1] if prev is not None and prev[2] == start else 0
        used[p] = (comm, ticks - base)
    return used


# --- one program run ------------------------------------------------------------

class Program:
    def __init__(self, key, name, argv_of, env=None, page="/dashboard"):
        # env: further environment of this program's runs; page: the page
        # whose load ends its start-up.
        self.key, self.name, self.argv_of = key, name, argv_of
        self.env, self.page = env or {}, page


class Settings:
    """What every run of the rotation shares."""

    def __init__(self, settle=SETTLE_S, soak_cycles=0, soak_warmup=0, keep_logs=False, kept_homes=None,
                 startup_only=False):
        self.settle, self.soak_cycles, self.soak_warmup = settle, soak_cycles, soak_warmup
        self.keep_logs = keep_logs
        # Only the start-up and its timeline: each run ends at the dashboard's
        # load report (a build that cannot open pop-outs can still be timed).
        self.startup_only = startup_only
        # A directory holding one home per program, kept from run to run (a
        # user's later start, on the profile an earlier run made); None: a
        # fresh home for every run (a first start).
        self.kept_homes = kept_homes


def cpu_buckets(pid, loaded, seconds, at=None):
    """The tree's CPU in 1 s buckets from loaded, as % of one core.

    Returns (buckets, samples) with samples[k] = (monotonic, tree) at about
    loaded + k s. at: {k: callable} run right after sample k (the memory
    sample after the settle), so that it falls between two buckets.
    """
    samples, buckets = [], []
    for k in range(seconds + 1):
        time.sleep(max(0.0, loaded + k - time.monotonic()))
        samples.append((time.monotonic(), tree(pid)))
        if k:
            (t0, before), (t1, after) = samples[-2], samples[-1]
            used = tree_cpu_delta(before, after)
            buckets.append(round(100.0 * sum(t for _c, t in used.values()) / TICKS / (t1 - t0), 2))
        if at and k in at:
            at[k]()
    return buckets, samples


def bridge_timing(site, result, keep, pid):
    """2,000 sequential calls timed in the timing page; figures into result,
    with the CPU time each kind of process spent on a call (all calls of the
    order, the untimed ones included)."""
    before = tree_run_ns(pid)
    try:
        answer = site.order({"op": "bridge", "n": BRIDGE_CALLS, "warm": BRIDGE_WARM},
                            timeout=120, page=TIMING_PATH)
    except TimeoutError:
        # A call that never answers is a finding, not a reason to stop the
        # whole benchmark.
        answer = {"err": f"no answer within 120 s; progress {site.progress}"}
    times = sorted(answer.get("ok", {}).get("times", []))
    if times:
        used = cpu_by_kind(pid, before, tree_run_ns(pid))
        result["bridge_cpu_us_per_call"] = {k: v / (BRIDGE_CALLS + BRIDGE_WARM) for k, v in used.items()}
        result["bridge_p50_ms"] = statistics.median(times)
        result["bridge_p99_ms"] = times[min(len(times) - 1, int(0.99 * len(times)))]
        result["bridge_mean_ms"] = answer["ok"]["total"] / len(times)
        result["bridge_distinct_values"] = len(set(times))
        result["bridge_quantiles_ms"] = [
            times[min(len(times) - 1, int(q * len(times)))]
            for q in (0, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 1)]
    else:
        result["bridge_error"] = answer
    return keep or "bridge_error" in result


def vm_rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def soak_memory(site, pid, settings, result):
    """Open/close cycles of one pooled window from the dashboard; the growth
    of the program's VmRSS and of the tree's PSS from after the warm-up
    cycles to after the rest, each sampled after 2 s of quiet."""
    def cycles(start, n):
        answer = site.order({"op": "soak", "kind": "chart", "start": start, "n": n,
                             "syms": ["AAPL", "MSFT", "NVDA", "TSLA", "AMZN"]},
                            timeout=60, quiet=90)
        if "ok" not in answer:
            raise RuntimeError(f"soak cycles failed: {answer}")
        return answer["ok"]

    def sample():
        time.sleep(2.0)
        pss, per = tree_memory(pid)
        return vm_rss_kib(pid), pss, sum(p.get("Pss_Anon", 0) for p in per)

    try:
        if settings.soak_warmup:
            cycles(0, settings.soak_warmup)
        rss0, pss0, anon0 = sample()
        done = cycles(settings.soak_warmup, settings.soak_cycles)
        rss1, pss1, anon1 = sample()
    except (RuntimeError, TimeoutError) as failure:
        result["soak_error"] = str(failure)
        return
    result["soak_rss_growth_kib"] = None if rss0 is None or rss1 is None else rss1 - rss0
    result["soak_pss_growth_kib"] = pss1 - pss0
    result["soak_pss_anon_growth_kib"] = anon1 - anon0
    result["soak_ms_per_cycle"] = done["ms"] / max(1, done["n"])
    result["soak_stalls"] = len(done["stalls"])


def run_once(program, site, display, bus, settings):
    if settings.kept_homes:
        root = os.path.join(settings.kept_homes, program.key)
        os.makedirs(root, mode=0o700, exist_ok=True)
    else:
        root = tempfile.mkdtemp(prefix=f"velquor-bench-{program.key}-")
    env = private_env(root, display.name, bus.address)
    env.update(program.env)
    argv = program.argv_of(root)
    result = {"program": program.key}
    keep_logs = settings.keep_logs
    seen = {}
    site.begin_run()
    log = os.path.join(root, "stderr.log")
    if os.path.exists(log):
        os.unlink(log)
    started, started_wall = time.monotonic(), time.time()
    proc = processes.spawn(argv, env=env, log=log)
    try:
        loaded, record = site.wait_load(program.page, timeout=120)
        result["startup_ms"] = (loaded - started) * 1000.0
        result["has_api"] = bool(record.get("hasApi"))
        result["page_sees_handler"] = bool(record.get("hasHandler"))
        # The page's own account of its first paint and load, on the wall
        # clock from its time origin, as ms after exec.
        line = record.get("timeline") or {}
        if line.get("origin"):
            offset = line["origin"] - started_wall * 1000.0
            page = result.setdefault("page_timeline", {})
            page["page: navigation start (time origin)"] = offset
            for key, label in (("first-contentful-paint", "page: first contentful paint"),
                               ("requestStart", "page: request sent"),
                               ("responseStart", "page: response received"),
                               ("domContentLoadedEventEnd", "page: DOMContentLoaded done"),
                               ("loadEventStart", "page: `load` fired")):
                if key in line:
                    page[label] = offset + line[key]
        # The dashboard's request as the server saw it arrive.
        got = site.last_get(program.page)
        if got is not None:
            result.setdefault("page_timeline", {})["server: dashboard request arrives"] = (got[0] - started) * 1000.0

        if settings.startup_only:
            return result

        if program.key == "F":
            # The bridge floor: its page is the timing page, timed at once
            # after its load, as the shell's timing pop-out is.
            keep_logs = bridge_timing(site, result, keep_logs, proc.pid)
            seen.update(tree(proc.pid))
            return result

        def memory():
            pss, per = tree_memory(proc.pid)
            result["pss_kib"] = pss
            result["pss_anon_kib"] = sum(x.get("Pss_Anon", 0) for x in per)
            result["processes"] = per

        buckets, samples = cpu_buckets(proc.pid, loaded, settings.settle + IDLE_S,
                                       at={settings.settle: memory})
        result["cpu_buckets_pct"] = buckets
        (t0, before), (t1, after) = samples[settings.settle], samples[-1]
        for _t, members in samples:
            seen.update(members)
        window = t1 - t0
        used = tree_cpu_delta(before, after)
        result["idle_cpu_pct"] = 100.0 * sum(t for _c, t in used.values()) / TICKS / window
        result["idle_cpu_by_process"] = {
            f"{_command(p)} [{p}]": round(100.0 * t / TICKS / window, 3)
            for p, (_c, t) in used.items() if t > 0}

        if program.key in POPOUT_PROGRAMS:
            # The first pop-out of the run (aux-1, on its blank page until
            # now), then aux-2 and aux-3; memory with one and with three.
            first = time_popout(site, "AAPL", 1)
            result["popout_ms"] = first["total_ms"]
            result["popout_first"] = first
            time.sleep(POPOUT_SETTLE_S)
            pss, per = tree_memory(proc.pid)
            result["pss_after_popout_kib"] = pss
            result["processes_after_popout"] = per
            result["popout_more"] = [time_popout(site, sym, 1) for sym in ("MSFT", "NVDA")]
            time.sleep(POPOUT_SETTLE_S)
            pss, per = tree_memory(proc.pid)
            result["pss_after_three_kib"] = pss
            result["processes_after_three"] = per
            # A window that already showed a site page: close the charts,
            # then aux-1 (last on AAPL) takes the next one.
            site.order({"op": "close_charts"}, timeout=60)
            warm = time_popout(site, "TSLA", 1)
            result["popout_warm_ms"] = warm["total_ms"]
            result["popout_warm"] = warm
            seen.update(tree(proc.pid))
        if program.key in "AD":
            # A further pop-out, opened for the timing page, runs the bridge
            # calls on a fine clock.
            site.order({"op": "open_chart", "sym": TIMING_SYMBOL}, timeout=60)
            site.wait_load(TIMING_PATH, timeout=60)
            keep_logs = bridge_timing(site, result, keep_logs, proc.pid)
            seen.update(tree(proc.pid))
        if program.key in POPOUT_PROGRAMS and settings.soak_cycles:
            site.order({"op": "close_charts"}, timeout=60)
            soak_memory(site, proc.pid, settings, result)
            seen.update(tree(proc.pid))
    finally:
        site.end_run()
        seen.update(tree(proc.pid))
        processes.stop(proc)
        _reap(seen)
        if program.env.get("VELQUOR_START_TIMELINE"):
            with open(log, encoding="utf-8", errors="replace") as f:
                result["start_timeline"] = parse_timeline(f.read(), started)
        if keep_logs:
            result["workdir"] = root
        elif not settings.kept_homes:
            shutil.rmtree(root, ignore_errors=True)
    return result


def time_popout(site, sym, count):
    """Orders open_chart for sym and times it to the pop-out's load report.

    Where the time goes, on two clocks: the server's (the order handed to
    the dashboard, the pop-out's page request arriving, its load report
    arriving) and the pop-out document's own timeline (its time origin on
    the wall clock, then fetch, response, parse, first paint and load).
    """
    path = f"/quote/{sym}"
    site.order({"op": "open_chart", "sym": sym}, timeout=60)
    sent = site.order_sent_at["open_chart"]
    sent_wall = site.order_sent_wall["open_chart"]
    arrived, record = site.wait_loads(path, count, timeout=60)[-1]
    out = {"sym": sym, "total_ms": (arrived - sent) * 1000.0}
    got = site.last_get(path)
    if got is not None:
        out["request_ms"] = (got[0] - sent) * 1000.0
    line = record.get("timeline") or {}
    origin = line.get("origin")
    if origin:
        # Order handed -> the new document's time origin (the navigation's
        # start as the web process saw it).
        out["origin_ms"] = origin - sent_wall * 1000.0
        for key, value in line.items():
            if key != "origin":
                out["doc_" + key] = value
    return out


def _reap(seen):
    """Ends any process of this run that outlived its group, by pid."""
    for p, (_comm, _ticks, start) in seen.items():
        st = _stat(p)
        if st is not None and st[3] == start:
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass


# --- micro-benchmarks and sizes ---------------------------------------------------

MICRO = [
    ("BM_AccessCheck", "access check, allowed (ns)", 200.0),
    ("BM_AccessCheckRefused", "access check, refused (ns)", None),
    ("BM_InvokeListCharts", "one dispatch: invoke list_charts (ns)", None),
    ("BM_UrlParse", "URL parsing, one address (ns)", None),
    ("BM_DebugLogWrite", "one debug_log call (ns)", None),
]


def micro(binary, repetitions):
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    medians, single = {}, {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["cpu_time"] * scale
        elif b.get("run_type") == "iteration":
            # One repetition gives no aggregates, only the run itself.
            single[b.get("run_name", b["name"])] = b["cpu_time"] * scale
    return medians or single


def stripped_size(binary):
    with tempfile.TemporaryDirectory() as d:
        copy = os.path.join(d, "stripped")
        shutil.copyfile(binary, copy)
        subprocess.run(["strip", "--strip-all", copy], check=True)
        return os.path.getsize(copy)


def machine():
    model = "?"
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    mem_kib = 0
    with open("/proc/meminfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem_kib = int(line.split()[1])
    return {"nproc": os.cpu_count(), "cpu": model, "mem_gib": mem_kib / 1024 / 1024,
            "load": os.getloadavg()}


# --- report ---------------------------------------------------------------------

def _med(runs, key, program):
    values = [r[key] for r in runs if r["program"] == program and key in r]
    return statistics.median(values) if values else None


def _fmt(value, digits=1):
    if value is None:
        return "—"
    return f"{value:,.{digits}f}"


def _ratio(a, b):
    if a is None or b is None or b == 0:
        return "—"
    return f"{a / b:.2f}×"


def _spread_cells(values, digits=2, unit=""):
    """median | IQR | min–max | n of values, as table cells."""
    s = spread(values)
    if s is None:
        return "— | — | — | 0"
    f = lambda v: f"{v:.{digits}f}{unit}"
    return f"{f(s['median'])} | {f(s['q1'])}–{f(s['q3'])} | {f(s['min'])}–{f(s['max'])} | {s['n']}"


def _anon(key):
    """A run's anonymous PSS of the tree in the process list under key."""
    return lambda run, _key: (sum(p.get("Pss_Anon", 0) for p in run[key]) if key in run else None)


RATIOS = [
    # label, numerator key, denominator key, numerator program, denominator program
    ("start-up, exec → dashboard `load`", "startup_ms", "startup_ms", "A", "B"),
    ("PSS of the tree, settled (four windows vs E's four)", "pss_kib", "pss_kib", "A", "E"),
    ("of which anonymous", "pss_anon_kib", "pss_anon_kib", "A", "E"),
    ("PSS after one pop-out", "pss_after_popout_kib", "pss_after_popout_kib", "A", "E"),
    ("PSS after three pop-outs", "pss_after_three_kib", "pss_after_three_kib", "A", "E"),
    ("bridge round trip p50", "bridge_p50_ms", "bridge_p50_ms", "A", "F"),
    ("bridge round trip p99", "bridge_p99_ms", "bridge_p99_ms", "A", "F"),
    ("first pop-out, `open_chart` → `load`", "popout_ms", "popout_ms", "A", "E"),
    ("start-up, against the floor with the shell's profile", "startup_ms", "startup_ms", "A", "G"),
    ("the floor with the shell's profile against the floor", "startup_ms", "startup_ms", "G", "B"),
    ("first pop-out, against the pop-out floor with the shell's profile", "popout_ms", "popout_ms", "A", "H"),
    ("the pop-out floor with the shell's profile against E", "popout_ms", "popout_ms", "H", "E"),
    ("first pop-out, against the pop-out floor with the shell's page scripts", "popout_ms", "popout_ms", "A", "I"),
    ("the pop-out floor with the shell's page scripts against E", "popout_ms", "popout_ms", "I", "E"),
    ("pop-out in a window that showed a site page", "popout_warm_ms", "popout_warm_ms", "A", "E"),
    ("soak growth, the program's VmRSS", "soak_rss_growth_kib", "soak_rss_growth_kib", "A", "E"),
    ("soak growth, PSS of the tree", "soak_pss_growth_kib", "soak_pss_growth_kib", "A", "E"),
    ("soak growth, anonymous PSS of the tree", "soak_pss_anon_growth_kib", "soak_pss_anon_growth_kib", "A", "E"),
]


def rotation_sections(runs, settings):
    """The ratios of each round with their spread, the CPU after load in 1 s
    buckets, the soak's figures and the shell's start-up timeline."""
    out = []
    add = out.append
    present = set(r["program"] for r in runs)
    add("Ratios in the same rotation, each taken within one round (the two runs a minute or two "
        "apart), then summarised over the rounds: median, interquartile range and min–max. "
        "A soak ratio is left out of a round where the floor did not grow.")
    add("")
    add("| ratio | programs | median | IQR | min–max | rounds |")
    add("|---|---|---:|---:|---:|---:|")
    for label, num, den, a, b in RATIOS:
        if a not in present or b not in present:
            continue
        add(f"| {label} | {a}/{b} | {_spread_cells(paired_ratios(runs, num, den, a, b), 2, '×')} |")
    for label, key in (("one pop-out", "processes_after_popout"), ("three pop-outs", "processes_after_three")):
        if "A" in present and "E" in present:
            ratios = paired_ratios(runs, key, key, "A", "E", value=_anon(key))
            add(f"| anonymous PSS after {label} | A/E | {_spread_cells(ratios, 2, '×')} |")
    if "A" in present and "E" in present:
        # A growth near nothing makes a ratio jump; the difference in MiB is
        # the steadier account of the same soak.
        for label, key in (("VmRSS", "soak_rss_growth_kib"), ("PSS of the tree", "soak_pss_growth_kib"),
                           ("anonymous PSS of the tree", "soak_pss_anon_growth_kib")):
            diffs = [d / 1024 for d in paired_differences(runs, key, "A", "E")]
            if diffs:
                add(f"| soak growth, {label}: A − E (MiB, not a ratio) | A−E | {_spread_cells(diffs, 1)} |")
    add("")
    add("Figures behind the ratios, over the rounds (median | IQR | min–max | runs):")
    add("")
    add("| figure | program | median | IQR | min–max | runs |")
    add("|---|---|---:|---:|---:|---:|")
    figures = [("start-up (ms)", "startup_ms", 1, 0), ("PSS settled (MiB)", "pss_kib", 1024, 1),
               ("bridge p50 (ms)", "bridge_p50_ms", 1, 3), ("bridge p99 (ms)", "bridge_p99_ms", 1, 3),
               ("first pop-out (ms)", "popout_ms", 1, 0), ("reused-window pop-out (ms)", "popout_warm_ms", 1, 0),
               ("soak growth, VmRSS (MiB)", "soak_rss_growth_kib", 1024, 1),
               ("soak growth, tree PSS (MiB)", "soak_pss_growth_kib", 1024, 1),
               ("soak growth, tree anon PSS (MiB)", "soak_pss_anon_growth_kib", 1024, 1),
               ("soak, ms per open/close cycle", "soak_ms_per_cycle", 1, 2)]
    for label, key, scale, digits in figures:
        for k in ALL_PROGRAMS:
            values = [r[key] / scale for r in runs if r["program"] == k and r.get(key) is not None]
            if values:
                add(f"| {label} | {k} | {_spread_cells(values, digits)} |")
    with_cpu = [k for k in "ADF" if any(r["program"] == k and r.get("bridge_cpu_us_per_call") for r in runs)]
    if with_cpu:
        add("")
        add("CPU time a bridge call costs each kind of process (µs a call, median over the runs; "
            "from the threads' schedstat over all calls of the order, untimed ones included):")
        add("")
        add("| process | " + " | ".join(with_cpu) + " |")
        add("|---|" + "---:|" * len(with_cpu))
        for kind in ("ui", "web", "network", "other"):
            cells = []
            for k in with_cpu:
                values = [r["bridge_cpu_us_per_call"].get(kind, 0.0) for r in runs
                          if r["program"] == k and r.get("bridge_cpu_us_per_call")]
                cells.append(_fmt(statistics.median(values), 1) if values else "—")
            add(f"| {kind} | " + " | ".join(cells) + " |")
    if settings.soak_cycles:
        add("")
        add(f"The soak: {settings.soak_warmup} open/close cycles of a pooled window from the dashboard, "
            f"memory sampled 2 s later, {settings.soak_cycles} more cycles, sampled again 2 s later; the "
            "growth is the second sample less the first.")
    errors = [f"- {r['program']} (round {r['round']}): {r['soak_error']}" for r in runs if "soak_error" in r]
    if errors:
        add("")
        add("Soaks that failed:")
        add("")
        out.extend(errors)

    add("")
    add(f"CPU of the process tree after the dashboard's load, in 1 s buckets (% of one core, median over "
        f"the runs). The settle is {settings.settle} s: the memory sample follows bucket "
        f"{settings.settle} and the idle window is the next {IDLE_S} s.")
    add("")
    with_buckets = [k for k in "ABCDE" if any(r["program"] == k and r.get("cpu_buckets_pct") for r in runs)]
    if with_buckets:
        add("| s after load | " + " | ".join(with_buckets) + " |")
        add("|---:|" + "---:|" * len(with_buckets))
        longest = max(len(r.get("cpu_buckets_pct", [])) for r in runs)
        for i in range(longest):
            cells = []
            for k in with_buckets:
                values = [r["cpu_buckets_pct"][i] for r in runs
                          if r["program"] == k and len(r.get("cpu_buckets_pct", [])) > i]
                cells.append(_fmt(statistics.median(values), 1) if values else "—")
            mark = " (settled)" if i + 1 == settings.settle else ""
            add(f"| {i}–{i + 1}{mark} | " + " | ".join(cells) + " |")

    def timelines_of(k):
        # The marks of each run, with the dashboard's own report of its paint
        # and load and the server's arrival of that report.
        out_ = []
        for r in runs:
            if r["program"] == k and (r.get("start_timeline") is not None or r.get("page_timeline")):
                line = dict(r.get("start_timeline") or {}, **r.get("page_timeline", {}))
                line["server: dashboard's `load` report"] = r.get("startup_ms")
                out_.append({step: ms for step, ms in line.items() if ms is not None})
        return out_

    floor = {step: ms for step, ms, _n in median_timeline(timelines_of("B"))}
    # E, the pop-out floor, has no marks of its own: the dashboard's report
    # and the server's arrivals show its start beside the others.
    for k in "ADGE":
        timelines = timelines_of(k)
        if not timelines:
            continue
        add("")
        add(f"Start-up timeline of {k} (median over {len(timelines)} runs; ms after exec; each step's "
            "mark is written when it ends; `page:` rows are the dashboard's own report), with the floor "
            "B's marks of the same steps where it has them:")
        add("")
        add(f"| step | {k}: ms after exec | + since the row before | runs | floor B: ms after exec |")
        add("|---|---:|---:|---:|---:|")
        previous = 0.0
        for step, ms, n in median_timeline(timelines):
            add(f"| {step} | {ms:.1f} | {ms - previous:+.1f} | {n} | {_fmt(floor.get(step), 1)} |")
            previous = ms
    return out


def report(runs, micro_medians, sizes, info, command, repetitions, seconds, settings=None):
    settings = settings or Settings()
    lines = []
    add = lines.append
    a_start, b_start, c_start = (_med(runs, "startup_ms", k) for k in "ABC")
    a_pss, b_pss, c_pss = ((_med(runs, "pss_kib", k) or 0) / 1024 for k in "ABC")
    a_cpu, b_cpu, c_cpu = (_med(runs, "idle_cpu_pct", k) for k in "ABC")
    procs = {k: _med([dict(r, n=len(r.get("processes", []))) for r in runs], "n", k) for k in "ABC"}
    p50, p99 = _med(runs, "bridge_p50_ms", "A"), _med(runs, "bridge_p99_ms", "A")
    popout = _med(runs, "popout_ms", "A")
    pss_after = (_med(runs, "pss_after_popout_kib", "A") or 0) / 1024

    def within(a, b, factor=1.0, add=0.0):
        if a is None or b is None or (factor != 1.0 and not b):
            return None
        return a <= b * factor + add

    def met(ok):
        return "—" if ok is None else ("yes" if ok else "**no**")

    def cpu_gap(x):
        return "—" if x is None or b_cpu is None else f"{x - b_cpu:+.2f} pp"

    add("| figure (median) | shell A | floor B | A/B | Chromium C | C/B | target | met |")
    add("|---|---:|---:|---:|---:|---:|---|---|")
    add(f"| start-up: exec → dashboard `load` (ms) | {_fmt(a_start, 0)} | {_fmt(b_start, 0)} | "
        f"{_ratio(a_start, b_start)} | {_fmt(c_start, 0)} | {_ratio(c_start, b_start)} | ≤ 1.0 × B | "
        f"{met(within(a_start, b_start, 1.0))} |")
    add(f"| PSS of the process tree, settled (MiB) | {_fmt(a_pss)} | {_fmt(b_pss)} | {_ratio(a_pss, b_pss)} | "
        f"{_fmt(c_pss)} | {_ratio(c_pss, b_pss)} | ≤ 1.3 × B | {met(within(a_pss, b_pss, 1.3))} |")
    a_anon, b_anon, c_anon = ((_med(runs, "pss_anon_kib", k) or 0) / 1024 for k in "ABC")
    add(f"| of which anonymous (MiB) | {_fmt(a_anon)} | {_fmt(b_anon)} | {_ratio(a_anon, b_anon)} | "
        f"{_fmt(c_anon)} | {_ratio(c_anon, b_anon)} | — | — |")
    add(f"| processes in the tree | {_fmt(procs['A'], 0)} | {_fmt(procs['B'], 0)} | — | "
        f"{_fmt(procs['C'], 0)} | — | — | — |")
    add(f"| idle CPU over {IDLE_S:.0f} s after a {settings.settle} s settle (% of one core) | {_fmt(a_cpu, 2)} | {_fmt(b_cpu, 2)} | "
        f"{cpu_gap(a_cpu)} | {_fmt(c_cpu, 2)} | {cpu_gap(c_cpu)} | ≤ B + 0.5 pp | "
        f"{met(within(a_cpu, b_cpu, 1.0, 0.5))} |")
    add(f"| bridge round trip p50 (ms) | {_fmt(p50, 3)} | | | | | ≤ 0.25 | {met(None if p50 is None else p50 <= 0.25)} |")
    add(f"| bridge round trip p99 (ms) | {_fmt(p99, 3)} | | | | | ≤ 1 | {met(None if p99 is None else p99 <= 1.0)} |")
    popouts = sorted(r["popout_ms"] for r in runs if r["program"] == "A" and "popout_ms" in r)
    p90 = popouts[min(len(popouts) - 1, max(0, -(-9 * len(popouts) // 10) - 1))] if popouts else None
    warm = _med(runs, "popout_warm_ms", "A")
    more = [m["total_ms"] for r in runs if r["program"] == "A" for m in r.get("popout_more", [])]
    more_med = statistics.median(more) if more else None
    pss_three = (_med(runs, "pss_after_three_kib", "A") or 0) / 1024
    web = {key: _med([dict(r, n=sum(1 for p in r.get(key, []) if p.get("comm", "").startswith("WebKitWebProc")))
                      for r in runs if key in r], "n", "A")
           for key in ("processes", "processes_after_popout", "processes_after_three")}
    add(f"| `open_chart` → first pop-out `load`, median (ms) | {_fmt(popout, 0)} | | | | | ≤ 120 | "
        f"{met(None if popout is None else popout <= 120)} |")
    add(f"| `open_chart` → first pop-out `load`, p90 of runs (ms) | {_fmt(p90, 0)} | | | | | ≤ 200 | "
        f"{met(None if p90 is None else p90 <= 200)} |")
    add(f"| `open_chart` → 2nd and 3rd pop-out `load` (ms) | {_fmt(more_med, 0)} | | | | | — | — |")
    add(f"| pop-out in a window that already showed a site page (ms) | {_fmt(warm, 0)} | | | | | ≤ 80 | "
        f"{met(None if warm is None else warm <= 80)} |")
    add(f"| PSS after one pop-out (MiB) | {_fmt(pss_after)} | {_fmt(b_pss)} | {_ratio(pss_after, b_pss)} | | | "
        f"≤ 1.10 × B | {met(within(pss_after, b_pss, 1.10) if pss_after else None)} |")
    add(f"| PSS after three pop-outs (MiB) | {_fmt(pss_three)} | {_fmt(b_pss)} | {_ratio(pss_three, b_pss)} | | | "
        f"≤ 1.10 × B | {met(within(pss_three, b_pss, 1.10) if pss_three else None)} |")
    anon_of = lambda key: _med([dict(r, x=sum(p.get("Pss_Anon", 0) for p in r[key]) / 1024)
                                for r in runs if key in r], "x", "A")
    one_anon, three_anon = anon_of("processes_after_popout"), anon_of("processes_after_three")
    add(f"| of which anonymous, one pop-out / three (MiB) | {_fmt(one_anon)} / {_fmt(three_anon)} | {_fmt(b_anon)} | "
        f"{_ratio(one_anon, b_anon)} / {_ratio(three_anon, b_anon)} | | | — | — |")
    add(f"| web processes: settled / one pop-out / three | {_fmt(web['processes'], 0)} / "
        f"{_fmt(web['processes_after_popout'], 0)} / {_fmt(web['processes_after_three'], 0)} | 1 | | | | — | — |")
    size = sizes["shell"]
    add(f"| stripped binary (bytes) | {size:,} | {sizes['floor']:,} | — | | | ≤ 2 MB (2,000,000) | "
        f"{met(size <= 2_000_000)} |")
    for name, label, target in MICRO:
        value = micro_medians.get(name)
        add(f"| micro: {label} | {_fmt(value, 1)} | | | | | {'≤ ' + str(int(target)) if target else '—'} | "
            f"{met(None if target is None or value is None else value <= target)} |")
    if any(r["program"] == "D" for r in runs):
        add("")
        add("Program D, the other shell build in the same rotation:")
        add("")
        add("| figure (median) | shell D | D/B | shell A | A/B |")
        add("|---|---:|---:|---:|---:|")
        for key, label, scale, digits in (
                ("startup_ms", "start-up (ms)", 1, 0), ("pss_kib", "PSS, settled (MiB)", 1024, 1),
                ("idle_cpu_pct", "idle CPU (% of one core)", 1, 2),
                ("popout_ms", "first pop-out (ms)", 1, 0), ("popout_warm_ms", "pop-out in a window that showed a site page (ms)", 1, 0),
                ("pss_after_popout_kib", "PSS after one pop-out (MiB)", 1024, 1),
                ("pss_after_three_kib", "PSS after three pop-outs (MiB)", 1024, 1),
                ("bridge_p50_ms", "bridge round trip p50 (ms)", 1, 3)):
            d, a, b = (_med(runs, key, k) for k in "DAB")
            d, a = (None if v is None else v / scale for v in (d, a))
            b = None if b is None else b / scale
            if key.startswith("pss") and key != "pss_kib":
                b = (_med(runs, "pss_kib", "B") or 0) / 1024 or None
            add(f"| {label} | {_fmt(d, digits)} | {_ratio(d, b)} | {_fmt(a, digits)} | {_ratio(a, b)} |")
    if any(r["program"] == "E" for r in runs):
        add("")
        add("Pop-outs against the pop-out floor E (the dashboard and three pooled windows with views "
            "related to it, nothing else), in the same rotation:")
        add("")
        add("| figure (median) | shell A | pop-out floor E | A/E | target for A | met |")
        add("|---|---:|---:|---:|---|---|")
        e_pop = sorted(r["popout_ms"] for r in runs if r["program"] == "E" and "popout_ms" in r)
        e_p90 = e_pop[min(len(e_pop) - 1, max(0, -(-9 * len(e_pop) // 10) - 1))] if e_pop else None
        e_more = [m["total_ms"] for r in runs if r["program"] == "E" for m in r.get("popout_more", [])]
        e_more_med = statistics.median(e_more) if e_more else None
        e_anon = lambda key: _med([dict(r, x=sum(p.get("Pss_Anon", 0) for p in r[key]) / 1024)
                                   for r in runs if key in r], "x", "E")
        rows = [
            ("first pop-out, median (ms)", popout, _med(runs, "popout_ms", "E"), 0, "≤ 120",
             None if popout is None else popout <= 120),
            ("first pop-out, p90 of runs (ms)", p90, e_p90, 0, "≤ 200", None if p90 is None else p90 <= 200),
            ("2nd and 3rd pop-out (ms)", more_med, e_more_med, 0, "—", None),
            ("window that already showed a site page (ms)", warm, _med(runs, "popout_warm_ms", "E"), 0, "≤ 80",
             None if warm is None else warm <= 80),
            ("PSS after one pop-out (MiB)", pss_after or None,
             (_med(runs, "pss_after_popout_kib", "E") or 0) / 1024 or None, 1, "≤ 1.10 × B", None),
            ("PSS after three pop-outs (MiB)", pss_three or None,
             (_med(runs, "pss_after_three_kib", "E") or 0) / 1024 or None, 1, "≤ 1.10 × B", None),
            ("of which anonymous, one pop-out (MiB)", one_anon, e_anon("processes_after_popout"), 1, "—", None),
            ("of which anonymous, three pop-outs (MiB)", three_anon, e_anon("processes_after_three"), 1, "—", None),
        ]
        for label, a, e, digits, target, ok in rows:
            add(f"| {label} | {_fmt(a, digits)} | {_fmt(e, digits)} | {_ratio(a, e)} | {target} | "
                f"{met(ok) if target != '—' and ok is not None else ('see above' if target != '—' else '—')} |")
    table = "\n".join(lines)

    # Where a pop-out's time goes: medians over the runs, each step counted
    # from the order reaching the dashboard.
    steps = [("request_ms", "the pop-out's page request reaches the server"),
             ("origin_ms", "the new document's time origin (navigation start in the web process)"),
             ("doc_responseEnd", "+ response received (document clock)"),
             ("doc_domContentLoadedEventEnd", "+ parsed, DOMContentLoaded done"),
             ("doc_first-contentful-paint", "+ first contentful paint"),
             ("doc_loadEventStart", "+ `load` fired"),
             ("total_ms", "the load report reaches the server (the figure above)")]
    shells = [k for k in POPOUT_PROGRAMS if any(r["program"] == k and "popout_first" in r for r in runs)]
    flow = ["| step (median, ms) | " + " | ".join(
                f"{k}: {what}" for k in shells
                for what in ("first pop-out", "2nd/3rd pop-out", "window that showed a site page")) + " |",
            "|---|" + "---:|" * (3 * len(shells))]
    kinds = []
    for k in shells:
        mine = [r for r in runs if r["program"] == k]
        kinds += [[r["popout_first"] for r in mine if "popout_first" in r],
                  [m for r in mine for m in r.get("popout_more", [])],
                  [r["popout_warm"] for r in mine if "popout_warm" in r]]
    for key, label in steps:
        cells = []
        for items in kinds:
            values = [x[key] for x in items if key in x]
            cells.append(_fmt(statistics.median(values), 1) if values else "—")
        flow.append(f"| {label} | " + " | ".join(cells) + " |")

    detail = []
    for key in ALL_PROGRAMS:
        values = [r for r in runs if r["program"] == key]
        if not values:
            continue
        if key == "F":
            detail.append("- F: bridge p50/p99 ms " + ", ".join(
                f"{_fmt(r.get('bridge_p50_ms'), 3)}/{_fmt(r.get('bridge_p99_ms'), 3)}" for r in values))
            continue
        detail.append(f"- {key}: start-up ms " + ", ".join(_fmt(r.get('startup_ms'), 0) for r in values)
                      + "; tray items registered " + ", ".join(str(r.get("tray_items", "—")) for r in values)
                      + "; PSS MiB " + ", ".join(_fmt(r.get('pss_kib', 0) / 1024) for r in values)
                      + "; idle CPU % " + ", ".join(_fmt(r.get('idle_cpu_pct'), 2) for r in values)
                      + ("; bridge p50/p99 ms " + ", ".join(
                          f"{_fmt(r.get('bridge_p50_ms'), 3)}/{_fmt(r.get('bridge_p99_ms'), 3)}" for r in values)
                         + "; pop-out ms " + ", ".join(_fmt(r.get('popout_ms'), 0) for r in values)
                         + "; warm pop-out ms " + ", ".join(_fmt(r.get('popout_warm_ms'), 0) for r in values)
                         + "; PSS after 1 / 3 pop-outs MiB " + ", ".join(
                             f"{_fmt(r.get('pss_after_popout_kib', 0) / 1024)}/{_fmt(r.get('pss_after_three_kib', 0) / 1024)}"
                             for r in values)
                         if key in "AD" else "")
                      + ("; pop-out ms " + ", ".join(_fmt(r.get('popout_ms'), 0) for r in values)
                         + "; warm pop-out ms " + ", ".join(_fmt(r.get('popout_warm_ms'), 0) for r in values)
                         + "; PSS after 1 / 3 pop-outs MiB " + ", ".join(
                             f"{_fmt(r.get('pss_after_popout_kib', 0) / 1024)}/{_fmt(r.get('pss_after_three_kib', 0) / 1024)}"
                             for r in values)
                         if key in "EH" else ""))
    breakdown = []
    errors = [f"- {r['program']}: bridge: {r['bridge_error']} (logs kept in {r.get('workdir')})"
              for r in runs if "bridge_error" in r]
    if errors:
        breakdown += ["Runs whose bridge timing failed:", "", *errors, ""]
    for key in "ABCDEGH":
        last = [r for r in runs if r["program"] == key][-1:]
        if not last:
            continue
        parts = [f"{p['name']} {p.get('Pss', 0) / 1024:.1f} (anon {p.get('Pss_Anon', 0) / 1024:.1f}, "
                 f"file {p.get('Pss_File', 0) / 1024:.1f}, shmem {p.get('Pss_Shmem', 0) / 1024:.1f})"
                 for p in last[0].get("processes", [])]
        breakdown.append(f"- {key}: " + "; ".join(parts))
        idle = last[0].get("idle_cpu_by_process", {})
        if idle:
            breakdown.append(f"  - idle CPU % by process: " + ", ".join(f"{k} {v}" for k, v in idle.items()))

    text = [
        f"Run of {time.strftime('%Y-%m-%d %H:%M %Z')}, {repetitions} interleaved repetitions "
        f"({' '.join(sorted(set(r['program'] for r in runs)))} each), {seconds / 60:.1f} min.",
        "",
        f"Machine: {info['nproc']} CPUs (`nproc`), {info['cpu']}, {info['mem_gib']:.1f} GiB memory; "
        f"load average at start {info['load'][0]:.2f}, at end {info['load_end'][0]:.2f}.",
        "",
        f"Command: `{command}`",
        "",
        ("Profiles: each program kept one home from run to run, made by its warm-up run (a later start)."
         if settings.kept_homes else "Profiles: every run started in a fresh home (a first start)."),
        "",
        table,
        "",
        *rotation_sections(runs, settings),
        "",
        "Where a pop-out's time goes (server clock from the order reaching the dashboard; "
        "rows marked + on the pop-out document's own clock, from its time origin):",
        "",
        *flow,
        "",
        "Per run:",
        "",
        *detail,
        "",
        "PSS by process in the last run (MiB):",
        "",
        *breakdown,
    ]
    return table, "\n".join(text)


def write_markdown(path, block):
    content = ""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            content = f.read()
    new_block = f"{MARK_BEGIN}\n{block}\n{MARK_END}"
    if MARK_BEGIN in content and MARK_END in content:
        content = re.sub(re.escape(MARK_BEGIN) + ".*?" + re.escape(MARK_END),
                         lambda _m: new_block, content, flags=re.S)
    else:
        content = content.rstrip() + "\n\n## Results\n\n" + new_block + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


class Desktop:
    """The rest of the user's desktop: a tray host (a status-notifier
    watcher on the session bus) and a notification server (dunst)."""

    NOTIFICATIONS = "org.freedesktop.Notifications"

    def __init__(self, work, display, bus):
        self.work, self.display, self.bus = work, display, bus
        self.watcher = None
        self.dunst = None

    def start(self):
        self.watcher = Watcher(self.bus.address).start()
        root = os.path.join(self.work, "dunst")
        env = private_env(root, self.display.name, self.bus.address)
        config = os.path.join(root, "dunstrc")
        with open(config, "w", encoding="utf-8") as f:
            f.write("[global]\n    follow = none\n")
        self.dunst = processes.spawn(["dunst", "-config", config], env=env,
                                     log=os.path.join(self.work, "dunst.log"))
        wait_until(lambda: self.bus.has_owner(self.NOTIFICATIONS), "dunst to own its bus name", 30)
        return self

    def stop(self):
        processes.stop(self.dunst)
        if self.watcher is not None:
            self.watcher.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--micro", required=True)
    parser.add_argument("--popout-floor", help="the pop-out floor program (program E)")
    parser.add_argument("--bridge-floor", help="the bridge floor program (program F)")
    parser.add_argument("--popout-floor-scripts",
                        help="the pop-out floor with the shell's page scripts (program I)")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--port", type=int, default=18793)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--settle", type=int, default=SETTLE_S,
                        help="seconds after load before the memory sample and the idle window "
                             "(default %(default)s)")
    parser.add_argument("--soak-cycles", type=int, default=300,
                        help="open/close cycles of the soak in each A, D and E run (0: none)")
    parser.add_argument("--soak-warmup", type=int, default=50,
                        help="cycles before the soak's first memory sample")
    parser.add_argument("--warmup", type=int, default=1, help="untimed rounds first")
    parser.add_argument("--micro-repetitions", type=int, default=5)
    parser.add_argument("--programs", default=None,
                        help="A shell, B floor, C Chromium, D --shell-alt, E --popout-floor, "
                             "F --bridge-floor, G and H: B and E with the shell's kind of profile, "
                             "I --popout-floor-scripts")
    parser.add_argument("--shell-alt", help="a second shell build, program D (add D to --programs)")
    parser.add_argument("--out", help="Markdown file whose results block is replaced")
    parser.add_argument("--json", help="write every run's raw figures here")
    parser.add_argument("--command", default=" ".join(sys.argv))
    parser.add_argument("--keep-logs", action="store_true")
    parser.add_argument("--startup-only", action="store_true",
                        help="time the start-up and its timeline only, nothing after the dashboard's load")
    parser.add_argument("--kept-profile", action="store_true",
                        help="each program keeps one home from run to run, made by the warm-up round: "
                             "a later start on an existing profile (default: a fresh home each run)")
    args = parser.parse_args()

    url = f"http://www.velquor.localhost:{args.port}/dashboard?desktop=1"
    timing_url = f"http://www.velquor.localhost:{args.port}{TIMING_PATH}?desktop=1&chartonly=1"
    # The shells write the marks of their start sequence to standard error.
    timeline = {"VELQUOR_START_TIMELINE": "1"}
    programs = {
        "A": Program("A", "shell", lambda root: [args.shell], env=timeline),
        # Another build of the shell in the same rotation: before and after
        # a change, measured side by side.
        "D": Program("D", "shell (other build)", lambda root: [args.shell_alt], env=timeline),
        # The floor marks its few steps in the shell's form.
        "B": Program("B", "floor", lambda root: [args.floor, url], env=timeline),
        # The least a program does to open a chart in a pooled window.
        "E": Program("E", "pop-out floor", lambda root: [args.popout_floor, url]),
        # The least a page-to-program round trip costs with this engine.
        # The same two floors with a persistent profile made as the shell
        # makes its own (bench/floor_profile.hpp).
        "G": Program("G", "floor with the shell's profile", lambda root: [args.floor, url],
                     env=dict(timeline, VELQUOR_FLOOR_PROFILE="1")),
        "H": Program("H", "pop-out floor with the shell's profile", lambda root: [args.popout_floor, url],
                     env={"VELQUOR_FLOOR_PROFILE": "1"}),
        # E with the shell's two document-start scripts in its pooled views.
        "I": Program("I", "pop-out floor with the shell's page scripts",
                     lambda root: [args.popout_floor_scripts, url]),
        "F": Program("F", "bridge floor", lambda root: [args.bridge_floor, timing_url],
                     page=TIMING_PATH),
        "C": Program("C", "chromium", lambda root: [
            args.chromium, f"--app={url}", f"--user-data-dir={os.path.join(root, 'chromium')}",
            *CHROMIUM_FLAGS]),
    }
    if args.programs is None:
        args.programs = "ABC" + ("E" if args.popout_floor else "") + ("F" if args.bridge_floor else "") + "G"
    order = [programs[k] for k in args.programs]
    settings = Settings(args.settle, args.soak_cycles, min(args.soak_warmup, args.soak_cycles),
                        args.keep_logs, startup_only=args.startup_only)

    # Imported here: the soak imports this module's helpers.
    from soak import SOAK_SCRIPT

    info = machine()
    began = time.monotonic()
    work = tempfile.mkdtemp(prefix="velquor-bench-")
    if args.kept_profile:
        settings.kept_homes = os.path.join(work, "homes")
    site = BenchSite(args.port, extra_script=SOAK_SCRIPT).start()
    display = Display(work, size=SCREEN).start()
    bus = SessionBus(work).start()
    desktop = Desktop(work, display, bus).start()
    runs = []
    try:
        for round_no in range(args.warmup + args.runs):
            timed = round_no >= args.warmup
            for program in order:
                label = f"round {round_no + 1 - args.warmup}" if timed else "warm-up"
                print(f"[bench] {label}: {program.name}", file=sys.stderr, flush=True)
                registered = len(desktop.watcher.registrations())
                r = run_once(program, site, display, bus, settings)
                r["round"] = round_no
                # Whether the program showed a tray icon to the host.
                r["tray_items"] = len(desktop.watcher.registrations()) - registered
                print(f"[bench]   start-up {r.get('startup_ms', 0):.0f} ms, PSS "
                      f"{r.get('pss_kib', 0) / 1024:.1f} MiB, idle CPU {r.get('idle_cpu_pct', 0):.2f} %"
                      + (f", bridge p50 {r.get('bridge_p50_ms', 0):.3f} ms p99 {r.get('bridge_p99_ms', 0):.3f} ms"
                         f", pop-out {r.get('popout_ms', 0):.0f} ms" if program.key in "AD" else "")
                      + (f", pop-out {r.get('popout_ms', 0):.0f} ms" if program.key in "EHI" else "")
                      + (f", bridge p50 {r.get('bridge_p50_ms', 0):.3f} ms p99 {r.get('bridge_p99_ms', 0):.3f} ms"
                         if program.key == "F" else "")
                      + (f", soak growth VmRSS {r['soak_rss_growth_kib'] / 1024:+.1f} MiB"
                         if r.get("soak_rss_growth_kib") is not None else ""),
                      file=sys.stderr, flush=True)
                if timed:
                    runs.append(r)
    finally:
        desktop.stop()
        bus.stop()
        display.stop()
        site.stop()
        shutil.rmtree(work, ignore_errors=True)

    micro_medians = {}
    if not args.startup_only:
        print("[bench] micro-benchmarks", file=sys.stderr, flush=True)
        micro_medians = micro(args.micro, args.micro_repetitions)
    sizes = {"shell": stripped_size(args.shell), "floor": stripped_size(args.floor)}
    info["load_end"] = os.getloadavg()
    table, block = report(runs, micro_medians, sizes, info, args.command, args.runs,
                          time.monotonic() - began, settings)
    print(block)
    if args.out:
        write_markdown(args.out, block)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"runs": runs, "micro": micro_medians, "sizes": sizes, "machine": info}, f, indent=1)


if __name__ == "__main__":
    main()
