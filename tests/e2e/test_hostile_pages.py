"""Hostile pages against the real bridge: frames, races with navigation, junk.

Every request here comes from inside a real document, so the shell sees the
Origin header the engine sets for it. Each scenario ends by showing that the
shell still serves the site: a normal open_chart opens its pop-out.
"""

import json
import unittest
import urllib.parse

from harness.case import ShellTestCase
from harness.scripts import raw_post, raw_post_from_child_frame, run
from harness.shell import MAIN_TITLE, popout_title
from harness.site import Answer

NULL = Answer(ok=True, value=None)
MALFORMED = "malformed bridge call"
TOO_LARGE = "request body too large"
MEGABYTE = 1024 * 1024
DEPTH = 100_000

# JS expressions for bodies built inside the page.
DEEP_ARRAYS = f"'['.repeat({DEPTH}) + ']'.repeat({DEPTH})"
DEEP_OBJECTS = f"'{{\"a\":'.repeat({DEPTH}) + '1' + '}}'.repeat({DEPTH})"


def refusal(command):
    return f"Command {command} not allowed by ACL"


def body(value):
    """A JS string literal holding value's JSON text."""
    return json.dumps(json.dumps(value))


class HostilePages(ShellTestCase):
    def go_to(self, url):
        """Sends main's current page to url and returns the document that loads there."""
        mark = self.site.mark()
        self.main.navigate(url)
        self.main = self.site.wait_page(url, since=mark)
        return self.main

    def chart_lines(self, sym):
        return [line for line in self.shell.log() if line == f"open_chart: {sym}"]

    def assert_site_still_served(self, sym="AAPL"):
        """A normal call from a fresh site page opens its chart, and nothing broke."""
        self.assertTrue(self.shell.alive(), self.shell.stderr())
        dashboard = self.url("/dashboard?desktop=1")
        self.assertTrue(self.go_to(dashboard).has_api)
        self.assertEqual(self.main.invoke("open_chart", sym=sym), NULL)
        self.shell.wait_window(popout_title(sym))
        self.site.wait_page(self.url(f"/quote/{sym}?desktop=1&chartonly=1"))
        # No page saw an uncaught error, which is where a stray reply would show.
        self.assertEqual(self.site.records("error"), [])
        self.assertTrue(self.shell.alive(), self.shell.stderr())

    def test_frames_of_other_origins_cannot_reach_the_commands(self):
        frame_url = self.site.foreign + "/widget"
        host_url = self.url("/dashboard?desktop=1&frame=" + urllib.parse.quote(frame_url, safe=""))
        host = self.go_to(host_url)
        frame = self.site.wait_page(frame_url)
        self.assertFalse(frame.top)

        # The page API is only put into top frames, and the top's is out of reach.
        reach = run(frame, "try { return [typeof api, typeof top.velquorDesktop]; }"
                           " catch (e) { return [typeof api, e.name]; }")
        self.assertTrue(reach.ok, reach)
        self.assertEqual(reach.value[0], "undefined")
        self.assertNotEqual(reach.value[1], "object")

        # Posting to the endpoint directly: the engine names the frame's origin,
        # and every operation is refused. The link the shell was started with
        # and the external opener are among them.
        operations = [
            ("invoke", body({"cmd": "open_chart", "args": {"sym": "FRAME"}}), refusal("open_chart")),
            ("invoke", body({"cmd": "list_charts", "args": {}}), refusal("list_charts")),
            ("emit", body({"event": "mx-open-chart", "payload": '{"sym":"FRAME"}'}), None),
            ("current-link", body({}), None),
            ("open", body({"url": "https://example.com/"}), None),
        ]
        for operation, text, message in operations:
            with self.subTest(frame="foreign", operation=operation):
                reply = raw_post(frame, operation, text)
                self.assertEqual(reply.status, 200, reply)
                self.assertIn("not allowed by ACL", reply.err or "", reply)
                if message:
                    self.assertEqual(reply.err, message)

        # Documents of an opaque origin (a sandboxed frame, a data: frame) made
        # by the site page itself: the engine sends "null", which is no address.
        for kind in ("sandboxed", "data"):
            with self.subTest(frame=kind):
                reply = raw_post_from_child_frame(
                    host, kind, "invoke", body({"cmd": "open_chart", "args": {"sym": "OPAQUE"}}))
                # Either the engine stops the request, or the shell refuses it.
                if reply.status == 0:
                    self.assertTrue(reply.failure, reply)
                else:
                    self.assertEqual((reply.status, reply.err), (200, refusal("open_chart")))

        self.assertEqual(self.chart_lines("FRAME") + self.chart_lines("OPAQUE"), [])
        self.assertEqual(host.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])
        self.assert_site_still_served()

    def test_calls_racing_a_navigation_answer_only_the_document_that_asked(self):
        site = self.url("/dashboard?desktop=1")
        foreign = self.site.foreign + "/dashboard?desktop=1"
        # Each row: the symbol (also names the row), whether the calling
        # document is the site's, and how the call meets the navigation:
        #  - "wait": start a navigation to a page that answers late, then call
        #    while it is still uncommitted (the view already shows the target's
        #    address, the caller is still the old document);
        #  - "race": call, then start that slow navigation at once;
        #  - "fast": call, then navigate to a page that answers at once.
        # The engine cancels a document's fetches when a navigation starts and
        # fails those it makes while one is pending, so the caller gets either
        # its own answer or a network failure, never another document's answer.
        rows = [
            ("SITEWAIT", True, "wait"),
            ("SITERACE", True, "race"),
            ("SITEFAST", True, "fast"),
            ("FORWAIT", False, "wait"),
            ("FORRACE", False, "race"),
            ("FORFAST", False, "fast"),
        ]
        call = "api.invoke('open_chart', { sym: '%s' })"
        settle = ("try { return { value: await p }; } catch (e) {"
                  " return { error: e.message, network: e instanceof TypeError }; }")
        for sym, from_site, timing in rows:
            with self.subTest(sym=sym):
                start, target = (site, foreign) if from_site else (foreign, site)
                target += ("&delay=4" if timing != "fast" else "") + f"&row={sym}"
                caller = self.go_to(start)
                go = f"location.href = {json.dumps(target)};"
                if timing == "wait":
                    source = (f"{go}\nawait new Promise((r) => setTimeout(r, 500));\n"
                              f"const p = {call % sym};\n{settle}")
                elif timing == "race":
                    source = f"const p = {call % sym};\n{go}\n{settle}"
                else:
                    source = f"{call % sym}.catch(() => {{}});\n{go}\nreturn 'sent';"
                mark = self.site.mark()
                outcome = run(caller, source)
                self.assertTrue(outcome.ok, outcome)
                landed = self.site.wait_page(target, since=mark)
                self.main = landed

                if timing != "fast" and not outcome.value.get("network"):
                    allowed = {"value": None}
                    refused = {"error": refusal("open_chart"), "network": False}
                    self.assertEqual(outcome.value, allowed if from_site else refused)

                # The document that replaced the caller has its own standing.
                answer = landed.invoke("list_charts")
                if from_site:
                    self.assertEqual((answer.ok, answer.error), (False, refusal("list_charts")))
                else:
                    self.assertTrue(answer.ok, answer)
                # That answer came after the racing call, so the log is final:
                # a foreign call never ran; a site call ran at most once.
                if from_site:
                    self.assertLessEqual(len(self.chart_lines(sym)), 1)
                else:
                    self.assertEqual(self.chart_lines(sym), [])
        self.assert_site_still_served()

    def test_malformed_oversized_and_misnamed_calls_get_the_bridge_error(self):
        # Raw bodies posted by the site page itself, so only the content is wrong.
        raw_cases = [
            ("not JSON", "invoke", "'not json'", 400, MALFORMED),
            ("empty body", "invoke", "''", 400, MALFORMED),
            ("array body", "invoke", "'[1,2]'", 400, MALFORMED),
            ("trailing junk", "invoke", "'{\"cmd\":\"list_charts\"} junk'", 400, MALFORMED),
            ("invalid UTF-8", "invoke",
             "new Uint8Array([123,34,99,109,100,34,58,34,0xff,0xfe,34,125])", 400, MALFORMED),
            ("command not a string", "invoke", body({"cmd": 5, "args": {}}), 400, MALFORMED),
            ("no command", "invoke", body({"args": {"sym": "AAPL"}}), 400, MALFORMED),
            ("payload not text", "emit", body({"event": "mx-open-chart", "payload": {"sym": "X"}}),
             400, MALFORMED),
            ("unknown operation", "launch", body({"cmd": "list_charts"}), 400, MALFORMED),
            ("deep arrays as body", "invoke", DEEP_ARRAYS, 400, MALFORMED),
            ("deep arrays as args", "invoke",
             "'{\"cmd\":\"open_chart\",\"args\":' + " + DEEP_ARRAYS + " + '}'", 200, "sym"),
            ("deep objects as args", "invoke",
             "'{\"cmd\":\"list_charts\",\"args\":' + " + DEEP_OBJECTS + " + '}'", 200, None),
            ("deep payload", "emit",
             "JSON.stringify({ event: 'mx-open-chart', payload: " + DEEP_ARRAYS + " })", 200, None),
            ("deep args, unknown command", "invoke",
             "'{\"cmd\":\"open_chartz\",\"args\":' + " + DEEP_OBJECTS + " + '}'", 200,
             refusal("open_chartz")),
            ("10 MB body", "invoke",
             f"'{{\"cmd\":\"open_chart\",\"args\":{{\"sym\":\"' + 'A'.repeat({10 * MEGABYTE})"
             " + '\"}}'", 400, TOO_LARGE),
        ]
        for name, operation, text, status, error in raw_cases:
            with self.subTest(raw=name):
                reply = raw_post(self.main, operation, text)
                self.assertEqual(reply.status, status, reply)
                if error is None:
                    self.assertIsInstance(reply.body, dict, reply)
                    self.assertIn("ok", reply.body, reply)
                elif error in (MALFORMED, TOO_LARGE) or error.startswith("Command "):
                    self.assertEqual(reply.err, error, reply)
                else:
                    self.assertIn(error, reply.err or "", reply)
                self.assertTrue(self.shell.alive(), self.shell.stderr())

        # A request that is no call at all never reaches the commands.
        reply = raw_post(self.main, "invoke", "null", method="GET")
        self.assertNotEqual(reply.status, 200, reply)

        # Calls through the page API with arguments of the wrong shape: each
        # is answered with the argument error naming the key and the command.
        wrong_args = [
            ("open_chart", {"sym": 42}, "sym"),
            ("open_chart", {"sym": None}, "sym"),
            ("open_chart", {"sym": ["AAPL"]}, "sym"),
            ("open_chart", {"sym": {"sym": "AAPL"}}, "sym"),
            ("open_chart", {"sym": True}, "sym"),
            ("open_chart", "AAPL", "sym"),
            ("open_chart", ["AAPL"], "sym"),
            ("open_chart", None, "sym"),
            ("open_panel", {"kind": 7}, "kind"),
            ("mx_toast", {"title": 1, "body": "b", "url": "/"}, "title"),
            ("mx_toast", {"title": "t", "body": "b", "url": ["/"]}, "url"),
        ]
        for command, args, key in wrong_args:
            with self.subTest(command=command, args=args):
                answer = self.site.instruct(self.main, {"op": "invoke", "cmd": command,
                                                        "args": args})
                self.assertFalse(answer.ok, answer)
                self.assertTrue(answer.is_error, answer)
                self.assertIn(key, answer.error)
                self.assertIn(command, answer.error)

        # Names that are not the shell's commands, misspelt ones included, get
        # the refusal that names them, whatever they look like.
        names = ["", " open_chart", "open_chart ", "OPEN_CHART", "open-chart", "openChart",
                 "open_chart\u0000", "__proto__", "constructor", "toString",
                 "list_charts;close_charts", "\u043epen_chart", "x" * 10_000]
        for name in names:
            with self.subTest(name=name[:40]):
                answer = self.main.invoke(name, {"sym": "AAPL"})
                self.assertEqual((answer.ok, answer.error, answer.is_error),
                                 (False, refusal(name), True))

        # An argument of 10 MB through the page API: the transport's limit.
        big = run(self.main, f"try {{ await api.invoke('mx_toast', {{ title: 'x'.repeat("
                             f"{10 * MEGABYTE}), body: 'b', url: '/' }}); return 'answered'; }}"
                             " catch (e) { return e.message; }", timeout=120)
        self.assertEqual(big, Answer(ok=True, value=TOO_LARGE))

        # Nothing was carried out: no chart, no notification.
        self.assertFalse(any(line.startswith("open_chart") for line in self.shell.log()))
        self.assertEqual(self.notify.notifications(), [])
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assert_site_still_served()


if __name__ == "__main__":
    unittest.main()
