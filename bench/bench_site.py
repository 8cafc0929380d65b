"""The benchmark's fixture site: one small dashboard on loopback.

It serves the same page to the three programs measured (the shell, the floor
program and Chromium), so they load the same bytes. The page reports its
`load` event to the server, which stamps the arrival on its own monotonic
clock: start-up is measured from the moment the program is executed to that
stamp. After its load the page waits on a long-held request for an order
(no polling, so the idle window sees no activity of ours); the shell's runs
use orders to time the bridge and a pop-out, the others never get one.
"""

import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# A dashboard of modest size: some layout, a table and a script, so the
# engines do the ordinary work of a page, not of an empty document.
# The page the bridge is timed in: a chart pop-out of the shell. It alone is
# served cross-origin isolated (see _send), which gives it a fine clock while
# the dashboard, whose memory and idle cost are measured, stays an ordinary
# page.
TIMING_SYMBOL = "BENCH"
TIMING_PATH = "/quote/" + TIMING_SYMBOL

_ROWS = "".join(
    f"<tr><td>SYM{i:02d}</td><td>{100 + i * 1.37:.2f}</td><td>{(i % 7) - 3:+.2f}%</td>"
    f"<td>{(i * 7919) % 100000}</td></tr>" for i in range(40))

_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title>
<style>
body { font: 14px system-ui, sans-serif; margin: 0; background: #101418; color: #d8dee9; }
header { padding: 10px 16px; background: #1b222a; }
table { border-collapse: collapse; margin: 16px; }
td { padding: 2px 12px; border-bottom: 1px solid #2b333c; }
</style></head>
<body><header>%(title)s</header><table>%(rows)s</table>
<script>
'use strict';
const post = (path, body) => fetch(path, { method: 'POST', body: JSON.stringify(body), cache: 'no-store' });
// The site's functions the shell may call; the benchmark does not use them.
function go() {} function openSym() {} function mxNav() {} function wsOpenIdx() {} function showToast() {}

async function bridgeRun(n, warm) {
  // The bridge floor program has no page API, only its own message handler
  // with reply, which answers every message with a fixed array.
  const floor = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.floor;
  const api = window.velquorDesktop || { invoke: (cmd) => floor.postMessage({ op: cmd }) };
  for (let i = 0; i < warm; i++) await api.invoke('list_charts');
  const times = new Float64Array(n);
  const start = performance.now();
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    await api.invoke('list_charts');
    times[i] = performance.now() - t0;
    // Progress now and then, so that a call that never answers shows where.
    if ((i + 1) %% 500 === 0) post('/__progress', { done: i + 1 });
  }
  return { times: Array.from(times), total: performance.now() - start };
}

async function obey(order) {
  if (order.op === 'bridge') return bridgeRun(order.n, order.warm);
  const extra = window.benchExtra && window.benchExtra[order.op];
  if (extra) return extra(order, post);
  // The pop-out floor program has no page API, only its own message handler.
  const floor = !window.velquorDesktop && window.webkit && window.webkit.messageHandlers.floor;
  if (order.op === 'open_chart') {
    if (floor) {
      const url = new URL('/quote/' + encodeURIComponent(order.sym) + '?desktop=1&chartonly=1', location.href);
      await floor.postMessage({ op: 'open_chart', url: url.href });
    } else {
      await window.velquorDesktop.invoke('open_chart', { sym: order.sym });
    }
    return { opened: order.sym };
  }
  if (order.op === 'close_charts') {
    if (floor) await floor.postMessage({ op: 'close_charts' });
    else await window.velquorDesktop.invoke('close_charts');
    return { closed: true };
  }
  return { unknown: order.op };
}

function waitOrder() {
  fetch('/__order?who=' + encodeURIComponent(location.pathname), { method: 'POST', cache: 'no-store' })
    .then((r) => r.json())
    .then((order) => obey(order).then(
      (value) => post('/__result', { ok: value }),
      (e) => post('/__result', { err: String(e && e.message || e) })))
    .then(waitOrder, () => {});
}

// The document's own timeline, in ms after its time origin (wall clock,
// ms since the epoch), for the benchmark's account of where a pop-out's
// time goes. Read one task after load, so loadEventEnd is set.
function timeline() {
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const out = { origin: performance.timeOrigin };
  for (const k of ['fetchStart', 'requestStart', 'responseStart', 'responseEnd', 'domInteractive',
                   'domContentLoadedEventEnd', 'loadEventStart', 'loadEventEnd'])
    if (typeof nav[k] === 'number') out[k] = nav[k];
  for (const p of performance.getEntriesByType('paint')) out[p.name] = p.startTime;
  out.report = performance.now();
  return out;
}

window.addEventListener('load', () => setTimeout(() => {
  // hasHandler: whether page scripts can reach the shell's script-message
  // handler (they must not: it lives in an isolated world).
  const handlers = window.webkit && window.webkit.messageHandlers;
  post('/__load', { path: location.pathname, hasApi: !!window.velquorDesktop,
                    hasHandler: !!(handlers && handlers.velquorBridge), timeline: timeline() })
    .then(() => { if (%(takes_orders)s) waitOrder(); }, () => {});
}, 0));
</script>%(extra)s</body></html>
"""


class BenchSite:
    def __init__(self, port, extra_script=""):
        # extra_script: a further <script> for the pages that take orders
        # (the soak's loop); the benchmark's pages carry none.
        self.port = port
        self.extra_script = extra_script
        self._server = None
        self._lock = threading.Condition()
        self._loads = []          # (monotonic arrival, record)
        self._orders = {}         # page path -> orders not yet handed out
        self._results = []
        self._generation = 0
        self.progress = None
        self.progress_at = None   # monotonic arrival of the last progress report
        self.order_sent_at = {}   # op -> monotonic time the page received it
        self.order_sent_wall = {}  # op -> the same moment on the wall clock
        self._gets = []           # (monotonic, wall, path) of every page request
        self._held = {}           # page path -> order requests waiting now

    # --- server --------------------------------------------------------------

    def start(self):
        site = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # Headers and body leave in two writes; with Nagle's algorithm the
            # body would wait for the client's delayed acknowledgement of the
            # headers (up to 40 ms on Linux), a delay of this fixture's and
            # not of any program measured.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", kind="application/json", isolated=False):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                if isolated:
                    # A cross-origin isolated page gets a finer performance.now()
                    # than the 1 ms the engine gives an ordinary page, which a
                    # bridge call (well under a millisecond at best) needs.
                    self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                    self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def _body(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    return json.loads(raw or b"null")
                except ValueError:
                    return None

            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                site._add(site._gets, (time.monotonic(), time.time(), path))
                if path == "/favicon.ico":
                    self._send(404)
                    return
                title = "Dashboard" if path == "/dashboard" else path.strip("/") or "Home"
                timing = path == TIMING_PATH
                takes_orders = timing or path == "/dashboard"
                page = _PAGE % {"title": title, "rows": _ROWS,
                                "takes_orders": "true" if takes_orders else "false",
                                "extra": site.extra_script if takes_orders else ""}
                self._send(200, page.encode(), "text/html; charset=utf-8", isolated=timing)

            def do_POST(self):
                arrived, arrived_wall = time.monotonic(), time.time()
                path = urllib.parse.urlsplit(self.path).path
                body = self._body()
                if path == "/__load":
                    if isinstance(body, dict):
                        body["arrived_wall"] = arrived_wall
                    site._add(site._loads, (arrived, body))
                    self._send(200, b"{}")
                elif path == "/__progress":
                    with site._lock:
                        site.progress, site.progress_at = body, arrived
                        site._lock.notify_all()
                    self._send(200, b"{}")
                elif path == "/__result":
                    site._add(site._results, body)
                    self._send(200, b"{}")
                elif path == "/__order":
                    query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                    order = site._take_order(query.get("who", [""])[0])
                    if order is None:
                        # The run is over; the page gets nothing more to do.
                        self.close_connection = True
                        self._send(204)
                        return
                    site.order_sent_at[order["op"]] = time.monotonic()
                    site.order_sent_wall[order["op"]] = time.time()
                    self._send(200, json.dumps(order).encode())
                else:
                    self._send(404)

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                # A program stopped at the end of its run drops its held
                # requests; that is expected and not worth a trace.
                if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
                    super().handle_error(request, client_address)

        self._server = Server(("127.0.0.1", self.port), Handler)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def address(self):
        """(host, port) the site listens on; the port is the system's pick for 0."""
        return self._server.server_address

    def stop(self):
        self.end_run()
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()

    # --- records ---------------------------------------------------------------

    def _add(self, where, item):
        with self._lock:
            where.append(item)
            self._lock.notify_all()

    def _take_order(self, who):
        # A page of a program already stopped may still hold a request; the
        # run it belongs to is over once the generation moves on.
        with self._lock:
            generation = self._generation
            self._held[who] = self._held.get(who, 0) + 1
            try:
                while generation == self._generation and not self._orders.get(who):
                    self._lock.wait()
            finally:
                self._held[who] -= 1
            if generation != self._generation:
                return None
            return self._orders[who].pop(0)

    def begin_run(self):
        with self._lock:
            # A page asks for its next order as soon as it has posted a
            # result, so the last program's page may have asked again after
            # end_run, just before the program was stopped. That request is
            # still waiting in the current generation; left there it would
            # take this run's first order for its page to a page that is gone.
            self._generation += 1
            self._lock.notify_all()
            self._loads.clear()
            self._results.clear()
            self._orders.clear()
            self.order_sent_at.clear()
            self.order_sent_wall.clear()
            self._gets.clear()
            self.progress = None
            self.progress_at = None

    def end_run(self):
        """Releases every page still waiting for an order."""
        with self._lock:
            self._generation += 1
            self._orders.clear()
            self._lock.notify_all()

    def held(self, page):
        """How many order requests of page are waiting for an order now."""
        with self._lock:
            return self._held.get(page, 0)

    def wait_load(self, path, timeout):
        """The monotonic arrival time of the first load report of path."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for arrived, record in self._loads:
                    if isinstance(record, dict) and record.get("path") == path:
                        return arrived, record
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no load report from {path} within {timeout} s")
                self._lock.wait(left)

    def wait_loads(self, path, count, timeout):
        """The first `count` load reports of path, (arrival, record) each."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [(a, r) for a, r in self._loads if isinstance(r, dict) and r.get("path") == path]
                if len(found) >= count:
                    return found[:count]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"{len(found)} of {count} load reports from {path} within {timeout} s")
                self._lock.wait(left)

    def last_get(self, path):
        """(monotonic, wall) arrival of the latest request for path, or None."""
        with self._lock:
            for mono, wall, p in reversed(self._gets):
                if p == path:
                    return mono, wall
        return None

    def order(self, order, timeout, page="/dashboard", quiet=None):
        """Hands a page an order and waits for its result.

        With quiet, timeout only bounds the wait for the page to take the
        order; after that the wait lasts as long as progress reports keep
        arriving at most quiet seconds apart.
        """
        with self._lock:
            seen = len(self._results)
            self._orders.setdefault(page, []).append(order)
            self._lock.notify_all()
            deadline = time.monotonic() + timeout
            while len(self._results) <= seen:
                now = time.monotonic()
                sent = self.order_sent_at.get(order["op"])
                if quiet is not None and self._orders.get(page) == [] and sent is not None:
                    deadline = max(deadline, max(sent, self.progress_at or 0) + quiet)
                left = deadline - now
                if left <= 0:
                    raise TimeoutError(f"no result for {order['op']} within {timeout} s "
                                       f"(last progress {self.progress})")
                self._lock.wait(min(left, 1.0))
            return self._results[seen]
