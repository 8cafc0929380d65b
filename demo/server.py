#!/usr/bin/python3
"""Serves the bundled demo site on loopback for a local build of the shell.

The shell is built for http://www.velquor.localhost:PORT (scripts/demo does
that). WebKit sends every *.localhost name to loopback, so this one server
answers for the site host and for its apex velquor.localhost:PORT alike.

The demo is a single-page app: every site route (/dashboard, /quote/SYM,
/scanner, /scanner/KIND, /news...) answers with the same app.html, whose script
renders the view for the address. Static files live under /static/.

Usage: /usr/bin/python3 demo/server.py [--port 18080]
"""

import argparse
import mimetypes
import os
import re
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

SITE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")

# Routes of the site; each renders app.html, which picks its view by path.
APP_ROUTES = [
    r"/dashboard",
    r"/quote/[A-Za-z0-9.=\-]+",
    r"/scanner(/(movers|breakout|ep))?",
    r"/news(/.*)?",
]
APP_ROUTE = re.compile("^(" + "|".join(APP_ROUTES) + ")/?$")


class Handler(BaseHTTPRequestHandler):
    server_version = "VelquorDemo/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("demo: " + (fmt % args) + "\n")

    def _send_file(self, path, status=200):
        with open(path, "rb") as f:
            body = f.read()
        kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind.endswith("javascript"):
            kind += "; charset=utf-8"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        path = urlsplit(self.path).path
        if path in ("", "/"):
            self.send_response(302)
            self.send_header("Location", "/dashboard?desktop=1")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif APP_ROUTE.match(path):
            self._send_file(os.path.join(SITE_DIR, "app.html"))
        elif path.startswith("/static/"):
            name = os.path.normpath(path[len("/static/"):])
            full = os.path.join(SITE_DIR, name)
            if name.startswith("..") or not os.path.isfile(full):
                self._send_file(os.path.join(SITE_DIR, "404.html"), 404)
            else:
                self._send_file(full)
        else:
            self._send_file(os.path.join(SITE_DIR, "404.html"), 404)

    do_HEAD = do_GET


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Server6(Server):
    address_family = socket.AF_INET6


def main():
    parser = argparse.ArgumentParser(description="Serve the Velquor demo site on loopback.")
    parser.add_argument("--port", type=int, default=18080)
    args = parser.parse_args()

    servers = [Server(("127.0.0.1", args.port), Handler)]
    try:
        servers.append(Server6(("::1", args.port), Handler))
    except OSError:
        pass  # no IPv6 loopback; 127.0.0.1 is enough
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"demo site on http://www.velquor.localhost:{args.port}/dashboard "
          f"(and http://velquor.localhost:{args.port})", flush=True)
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        for server in servers:
            server.server_close()


if __name__ == "__main__":
    main()
