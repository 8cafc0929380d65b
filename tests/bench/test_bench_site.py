#!/usr/bin/python3
"""The benchmarks' fixture site hands each order to a page of the run it
belongs to.

A page asks for its next order as soon as it has posted a result, so a page
of a program that is being stopped may ask once more after the run ended;
that request outlives the program. Such a request must never take an order
of a later run: the order would go to a page that is gone and the run would
wait for its answer in vain.

The site listens on a loopback port the system picks; nothing else is
started.
"""

import json
import os
import socket
import sys
import threading
import time
import unittest
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))

from bench_site import BenchSite  # noqa: E402

PAGE = "/quote/BENCH"
WAIT_S = 10.0


def wait_for(condition, what):
    deadline = time.monotonic() + WAIT_S
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {WAIT_S} s for {what}")
        time.sleep(0.01)


class BenchSiteOrders(unittest.TestCase):
    def setUp(self):
        self.site = BenchSite(0).start()
        self.port = self.site.address()[1]
        self.addCleanup(self.site.stop)

    def left_request(self):
        """An order request of a page whose program then goes away: sent, and
        its connection dropped without waiting for the answer."""
        conn = socket.create_connection(("127.0.0.1", self.port))
        conn.sendall(f"POST /__order?who={PAGE} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Length: 0\r\n\r\n".encode())
        return conn

    def page_takes_order(self):
        """The live page: asks for an order, obeys it and posts the result."""
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/__order?who={PAGE}",
                                         data=b"", method="POST")
        with urllib.request.urlopen(request, timeout=WAIT_S * 2) as answer:
            order = json.loads(answer.read())
        done = urllib.request.Request(f"http://127.0.0.1:{self.port}/__result",
                                      data=json.dumps({"ok": order}).encode(), method="POST")
        urllib.request.urlopen(done, timeout=WAIT_S).close()

    def test_an_order_of_a_new_run_reaches_its_live_page(self):
        # When the request of the program stopped at the end of the last run
        # reached the site: while the run still went on, or after it ended.
        for left_when in ("during the run", "after the run"):
            with self.subTest(left_when=left_when):
                self.site.begin_run()
                if left_when == "during the run":
                    left = self.left_request()
                    wait_for(lambda: self.site.held(PAGE) == 1, "the request to be held")
                    self.site.end_run()
                else:
                    self.site.end_run()
                    left = self.left_request()
                    wait_for(lambda: self.site.held(PAGE) == 1, "the request to be held")
                left.close()

                self.site.begin_run()
                page = threading.Thread(target=self.page_takes_order, daemon=True)
                page.start()
                answer = self.site.order({"op": "bridge", "n": 1}, timeout=WAIT_S, page=PAGE)
                self.assertEqual(answer, {"ok": {"op": "bridge", "n": 1}})
                page.join(WAIT_S)
                self.site.end_run()


if __name__ == "__main__":
    unittest.main()
