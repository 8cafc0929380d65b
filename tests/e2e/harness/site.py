"""The fixture site: every origin the shell may meet, served on loopback.

One threaded HTTP server on 127.0.0.1 (and ::1 when available) answers for
three host names, told apart by the Host header:
  - www.velquor.localhost:PORT, the site the shell is built for (SITE);
  - velquor.localhost:PORT, the same site without "www." (APEX);
  - any other name, e.g. evil.localhost:PORT, a foreign origin.
A second listener on another port serves SITE's host name under a port the
shell was not built for, which is a foreign origin too.

Every path answers with a fixture page that carries agent.js. The query flag
nofn=1 leaves out the site functions (to exercise the shell's script
fallbacks), frame=URL embeds URL in an iframe, delay=SECONDS answers late, and
coi=1 makes the page cross-origin isolated (COOP and COEP headers).
The page reports its load, every site-function call and the outcome of every
instruction to /__record and /__result; tests read those records through this
module.

For tests of a site the shell cannot reach: go_down() closes the listeners of
the site's port (connections are refused) and come_up() opens them again;
fail(path, status) answers a path with an HTTP error status and an empty
body, and fail(path, status, page=True) with the fixture page as the site's
own error page (a shell that shows it is seen by its load report);
serve_tls() adds an HTTPS listener with a given certificate.
"""

import html
import itertools
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from .wait import wait_until

_AGENT = open(os.path.join(os.path.dirname(__file__), "agent.js"), encoding="utf-8").read()


@dataclass
class Answer:
    """What a page's promise settled with: a value, or an error message."""
    ok: bool
    value: object = None
    error: str = None
    is_error: bool = False


class Page:
    """One loaded document, found by its load report, driven by instructions."""

    def __init__(self, site, record):
        self.site = site
        self.id = record["page"]
        self.location = record["location"]
        self.top = record.get("top")
        self.has_api = record.get("hasApi")
        self.title = record.get("title")

    def __repr__(self):
        return f"<Page {self.location} top={self.top} api={self.has_api}>"

    def invoke(self, command, args=None, **kwargs):
        """Calls window.velquorDesktop.invoke(command, args) in the page."""
        return self.site.instruct(self, {"op": "invoke", "cmd": command,
                                         "args": args if args is not None else kwargs})

    def emit(self, event, payload):
        return self.site.instruct(self, {"op": "emit", "event": event, "payload": payload})

    def probe(self):
        return self.site.instruct(self, {"op": "probe"})

    def navigate(self, url):
        """Sends the page to url, as a link the user follows would."""
        return self.site.instruct(self, {"op": "navigate", "url": url})

    def calls(self, fn=None):
        return [r for r in self.site.records("call")
                if r["page"] == self.id and (fn is None or r["fn"] == fn)]


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class _Server6(_Server):
    address_family = socket.AF_INET6


class _TlsServer(_Server):
    def handle_error(self, request, client_address):
        pass  # a client refusing the certificate is what the tests expect


class Site:
    def __init__(self, port):
        self.port = port
        self.origin = f"http://www.velquor.localhost:{port}"
        self.apex = f"http://velquor.localhost:{port}"
        self.foreign = f"http://evil.localhost:{port}"
        self._cond = threading.Condition()
        self._records = []
        self._orders = {}
        self._answers = {}
        self._ids = itertools.count(1)
        self._servers = []
        self._main_servers = []
        self._failing = {}
        self._extra_markup = {}  # path -> markup at the end of its page's body
        self._served = []
        self.other_port = None

    # --- serving -------------------------------------------------------

    def start(self):
        handler = self._handler_class()
        self._open_main_port(handler)
        other = _Server(("127.0.0.1", 0), handler)
        self.other_port = other.server_address[1]
        self._servers.append(other)
        for server in self._servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        return self

    def _open_main_port(self, handler):
        servers = []
        try:
            servers.append(_Server(("127.0.0.1", self.port), handler))
        except OSError as exc:
            raise RuntimeError(f"fixture site cannot listen on 127.0.0.1:{self.port}: {exc}")
        try:
            servers.append(_Server6(("::1", self.port), handler))
        except OSError:
            pass  # no IPv6 loopback here; WebKit then resolves to 127.0.0.1
        self._main_servers = servers
        self._servers.extend(servers)
        return servers

    def stop(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()

    def go_down(self):
        """Closes the site's port: every connection to it is refused."""
        for server in self._main_servers:
            server.shutdown()
            server.server_close()
            self._servers.remove(server)
        self._main_servers = []

    def come_up(self):
        """Opens the site's port again after go_down(); does nothing if it is open."""
        if self._main_servers:
            return
        for server in self._open_main_port(self._handler_class()):
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def fail(self, path, status, page=False):
        """Answers requests for path (without query) with status until recover().

        The answer's body is empty, or with page=True the fixture page.
        """
        with self._cond:
            self._failing[path] = (status, page)

    def recover(self, path):
        with self._cond:
            self._failing.pop(path, None)

    def add_to_page(self, path, markup):
        """Puts markup at the end of the body of the page at path (without query)."""
        with self._cond:
            self._extra_markup[path] = markup

    def serve_tls(self, certfile, keyfile):
        """An HTTPS listener on a free loopback port with this certificate; its port."""
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certfile, keyfile)
        server = _TlsServer(("127.0.0.1", 0), self._handler_class())
        # The handshake runs in the request's thread, so one refusing client
        # cannot stall the listener.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
        self._servers.append(server)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        return server.server_address[1]

    def served(self, port=None):
        """(port, host, path) of every document request answered so far."""
        with self._cond:
            return [r for r in self._served if port is None or r[0] == port]

    @property
    def foreign_port_origin(self):
        """SITE's host name on a port the shell was not built for."""
        return f"http://www.velquor.localhost:{self.other_port}"

    def _handler_class(self):
        site = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", kind="application/json", extra=()):
                self.send_response(status)
                for name, value in extra:
                    self.send_header(name, value)
                self.send_header("Content-Type", kind)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = urllib.parse.parse_qs(url.query)
                if url.path == "/__next":
                    order = site._take_order(query.get("page", [""])[0])
                    if order is None:
                        self._send(204)
                    else:
                        self._send(200, json.dumps(order).encode())
                elif url.path == "/favicon.ico":
                    self._send(404)
                else:
                    with site._cond:
                        site._served.append((self.server.server_address[1],
                                             self.headers.get("Host", ""), url.path))
                        status, with_page = site._failing.get(url.path, (200, True))
                    # delay=SECONDS holds the answer back, so that a test can act
                    # while a navigation to this page has started but not committed.
                    time.sleep(min(float(query.get("delay", ["0"])[0]), 30.0))
                    page = (site._page_html(self.headers.get("Host", ""), url.path, query)
                            if with_page else "")
                    # coi=1 makes the page cross-origin isolated.
                    isolation = ((("Cross-Origin-Opener-Policy", "same-origin"),
                                  ("Cross-Origin-Embedder-Policy", "require-corp"))
                                 if "1" in query.get("coi", []) else ())
                    self._send(status, page.encode("utf-8"), "text/html; charset=utf-8", isolation)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                try:
                    body = json.loads(self.rfile.read(length) or b"{}")
                except ValueError:
                    self._send(400)
                    return
                if self.path == "/__record":
                    site._add_record(body)
                elif self.path == "/__result":
                    site._add_answer(body)
                self._send(204)

        return Handler

    def role_of(self, host):
        if host == f"www.velquor.localhost:{self.port}":
            return "site"
        if host == f"velquor.localhost:{self.port}":
            return "apex"
        return "foreign"

    def _page_html(self, host, path, query):
        role = self.role_of(host)
        config = {"defineSiteFunctions": "1" not in query.get("nofn", [])}
        frame = query.get("frame", [None])[0]
        frame_html = (f'<iframe id="frame" src="{html.escape(frame)}" width="600" height="200">'
                      f"</iframe>" if frame else "")
        agent = _AGENT.replace("__AGENT_CONFIG__", json.dumps(config))
        # The document title differs from every window title the shell sets,
        # so a window that copies its page's title is caught.
        return (f"<!doctype html><html><head><meta charset='utf-8'>"
                f"<title>fixture {role} {html.escape(path)}</title>"
                f"<script>{agent}</script></head><body>"
                f"<h1>{role} {html.escape(path)}</h1>"
                f"<input id='sym' readonly value='AAPL'>{frame_html}"
                f"{self._extra_markup.get(path, '')}</body></html>")

    # --- records ---------------------------------------------------------

    def _add_record(self, body):
        with self._cond:
            body["seq"] = len(self._records) + 1
            self._records.append(body)
            self._cond.notify_all()

    def _add_answer(self, body):
        with self._cond:
            self._answers[body.get("id")] = body
            self._cond.notify_all()

    def _take_order(self, page_id):
        with self._cond:
            queue = self._orders.get(page_id)
            if not queue:
                return None
            order = queue.pop(0)
            # Kept so that a failure tells "never picked up" from "never settled".
            self._records.append({"kind": "taken", "page": page_id, "order": order,
                                  "seq": len(self._records) + 1})
            return order

    def reset(self):
        """Forgets everything; called between tests so each starts clean."""
        with self._cond:
            self._records.clear()
            self._orders.clear()
            self._answers.clear()
            self._failing.clear()
            self._served.clear()
            self._extra_markup.clear()

    def records(self, kind=None):
        with self._cond:
            return [dict(r) for r in self._records if kind is None or r["kind"] == kind]

    def mark(self):
        """A point in the record stream; pass it as `since` to look only past it."""
        with self._cond:
            return len(self._records)

    # --- what tests use ------------------------------------------------------

    def loads(self, location=None, since=0):
        return [r for r in self.records("load")
                if r["seq"] > since and (location is None or r["location"] == location)]

    def wait_page(self, location, since=0, timeout=60):
        """The latest page that loaded at exactly `location` after `since`."""
        def latest():
            found = self.loads(location, since)
            return found[-1] if found else None
        return Page(self, wait_until(latest, f"a page to load at {location}", timeout))

    def wait_call(self, fn, args, since=0, timeout=30):
        """A site-function call fn(*args) that some page received after `since`."""
        def match():
            return next((r for r in self.records("call")
                         if r["seq"] > since and r["fn"] == fn and r["args"] == list(args)),
                        None)
        return wait_until(match, f"a page to receive {fn}{tuple(args)!r}", timeout)

    def instruct(self, page, order, timeout=30):
        """Queues an instruction for one page and waits for its outcome."""
        with self._cond:
            order = dict(order, id=next(self._ids))
            self._orders.setdefault(page.id, []).append(order)
        answer = wait_until(lambda: self._answers.get(order["id"]),
                            f"{page!r} to carry out {order}", timeout)
        return Answer(ok=answer["ok"], value=answer.get("value"),
                      error=answer.get("error"), is_error=answer.get("isError", False))
