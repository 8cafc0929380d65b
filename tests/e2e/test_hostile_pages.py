"""Hostile documents against the real bridge: frames, raw calls, races, junk.

Every call here comes from inside a real document, so the shell sees what
the engine says about it. Each scenario ends by showing that the shell still
serves the site: a normal open_chart opens its pop-out.
"""

import json
import unittest
import urllib.parse

from harness.case import ShellTestCase
from harness.scripts import raw_call, run
from harness.shell import MAIN_TITLE, popout_title
from harness.site import Answer

NULL = Answer(ok=True, value=None)
MALFORMED = "malformed bridge call"
TOO_LARGE = "request body too large"
TOO_DEEP = "bridge call nested more than 64 levels deep"
MEGABYTE = 1024 * 1024
DEPTH = 100_000

# JS expressions for bodies built inside the page.
DEEP_ARRAYS = f"'['.repeat({DEPTH}) + ']'.repeat({DEPTH})"
DEEP_OBJECTS = f"'{{\"a\":'.repeat({DEPTH}) + '1' + '}}'.repeat({DEPTH})"

# Requests to places a hostile document might take for the bridge: the old
# request endpoint (no longer served) and the shell's local pages.
TARGETS = ["velquor-ipc://bridge/invoke", "velquor-app://localhost/blank.html"]

# Bodies of every kind the engine has: each is sent from a frame with fetch.
BODIES = {
    "blob": "new Blob(['{\"cmd\":\"open_chart\",\"args\":{\"sym\":\"BLOB\"}}'], {type: 'text/plain'})",
    "multipart": "(() => { const f = new FormData(); f.append('{\"cmd\":\"open_chart\",\"args\":"
                 "{\"sym\":\"FORM\"}}', 'x'); f.append('file', new Blob([new Uint8Array(70000)])); return f; })()",
    "binary": "new Uint8Array(1 << 20).buffer",
    "stream": "new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode('{}')); c.close(); } })",
    "text": "'{\"cmd\":\"open_chart\",\"args\":{\"sym\":\"TEXT\"}}'",
}

# Sends one request of each body kind to each target; what happened is
# irrelevant, the shell must simply go on.
SEND_BODIES_JS = """
const outcomes = [];
for (const target of %s) {
  for (const [kind, make] of Object.entries(%s)) {
    try {
      const init = { method: 'POST', body: make(), cache: 'no-store' };
      if (kind === 'stream') init.duplex = 'half';
      const response = await fetch(target, init);
      outcomes.push(kind + ':' + response.status);
    } catch (e) {
      outcomes.push(kind + ':' + e.name);
    }
  }
}
return outcomes;
"""


def send_bodies_js():
    makers = "{" + ", ".join(f"{json.dumps(k)}: () => {v}" for k, v in BODIES.items()) + "}"
    return SEND_BODIES_JS % (json.dumps(TARGETS), makers)


# A text/plain form whose one field name is a whole bridge call, submitted
# into a hidden frame to each target: HTML injection's way of calling.
FORM_POST_JS = """
for (const target of %s) {
  const sink = document.createElement('iframe');
  sink.name = 'sink' + Math.random().toString(36).slice(2);
  sink.style.display = 'none';
  document.body.appendChild(sink);
  const form = document.createElement('form');
  form.method = 'POST';
  form.enctype = 'text/plain';
  form.action = target;
  form.target = sink.name;
  const field = document.createElement('input');
  field.name = '{"cmd":"open_chart","args":{"sym":"FORMPOST","x":"';
  field.value = '"}}';
  form.appendChild(field);
  document.body.appendChild(form);
  form.submit();
}
await new Promise((r) => setTimeout(r, 1500));
return 'sent';
""" % json.dumps(TARGETS)


def refusal(command):
    return f"Command {command} not allowed by ACL"


class HostilePages(ShellTestCase):
    def go_to(self, url):
        """Sends main's current page to url and returns the document that loads there."""
        mark = self.site.mark()
        self.main.navigate(url)
        self.main = self.site.wait_page(url, since=mark)
        return self.main

    def chart_lines(self, sym):
        return [line for line in self.shell.log() if line == f"open_chart: {sym}"]

    def assert_nothing_opened(self):
        self.assertFalse(any(line.startswith("open_chart") for line in self.shell.log()),
                         self.shell.log())
        self.assertEqual(self.notify.notifications(), [])

    def assert_site_still_served(self, sym="AAPL"):
        """A normal call from a fresh site page opens its chart, and nothing broke."""
        self.assertTrue(self.shell.alive(), self.shell.stderr())
        dashboard = self.url("/dashboard?desktop=1")
        self.assertTrue(self.go_to(dashboard).has_api)
        # Calls of the scenario may have filled the pool.
        self.assertEqual(self.main.invoke("close_charts"), NULL)
        self.assertEqual(self.main.invoke("open_chart", sym=sym), NULL)
        self.shell.wait_window(popout_title(sym))
        self.site.wait_page(self.url(f"/quote/{sym}?desktop=1&chartonly=1"))
        # No page saw an uncaught error, which is where a stray reply would show.
        self.assertEqual(self.site.records("error"), [])
        self.assertTrue(self.shell.alive(), self.shell.stderr())

    def test_frames_of_other_origins_reach_nothing(self):
        frame_url = self.site.foreign + "/widget"
        host_url = self.url("/dashboard?desktop=1&frame=" + urllib.parse.quote(frame_url, safe=""))
        host = self.go_to(host_url)
        frame = self.site.wait_page(frame_url)
        self.assertFalse(frame.top)

        # What the transport relies on, pinned: the handler lives only in the
        # isolated world, a frame has no API, and a frame of another origin
        # cannot dispatch events on the top window.
        seen = run(host, "return typeof (window.webkit && window.webkit.messageHandlers &&"
                         " window.webkit.messageHandlers.velquorBridge);")
        self.assertEqual(seen, Answer(ok=True, value="undefined"))
        reach = run(frame, """
const out = { api: typeof window.velquorDesktop };
try { out.topApi = typeof top.velquorDesktop; } catch (e) { out.topApi = e.name; }
try {
  top.dispatchEvent(new CustomEvent('velquor-bridge-call',
    { detail: { id: 1, op: 'invoke', name: 'open_chart', body: '{"sym":"FRAME"}' } }));
  out.dispatch = 'dispatched';
} catch (e) { out.dispatch = e.name; }
out.handler = typeof (window.webkit && window.webkit.messageHandlers &&
                      window.webkit.messageHandlers.velquorBridge);
// The older way of forging a call: a message to the top window.
top.postMessage({ velquorBridge: 'invoke', id: 2, body: '{"cmd":"open_chart","args":{"sym":"FRAME"}}' }, '*');
return out;
""")
        self.assertTrue(reach.ok, reach)
        self.assertEqual(reach.value, {"api": "undefined", "topApi": "SecurityError",
                                       "dispatch": "SecurityError", "handler": "undefined"})

        # Documents of an opaque origin made by the site page itself (a
        # sandboxed frame, a data: frame) cannot reach the top window either.
        for kind in ("sandboxed", "data"):
            with self.subTest(frame=kind):
                outcome = run(host, """
const html = '<!doctype html><script>let r; try { parent.dispatchEvent(new CustomEvent(' +
  '"velquor-bridge-call", { detail: { id: 3, op: "invoke", name: "open_chart", body: "{\\\\"sym\\\\":\\\\"OPAQUE\\\\"}" } }));' +
  ' r = "dispatched"; } catch (e) { r = e.name; } parent.postMessage({ probe: r }, "*");<' + '/script>';
const frame = document.createElement('iframe');
if (%s === 'sandboxed') { frame.sandbox = 'allow-scripts'; frame.srcdoc = html; }
else frame.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(html);
const reply = new Promise((resolve) => window.addEventListener('message', (event) => {
  if (event.source === frame.contentWindow && event.data && event.data.probe) resolve(event.data.probe);
}));
document.body.appendChild(frame);
try { return await reply; } finally { frame.remove(); }
""" % json.dumps(kind))
                self.assertEqual(outcome, Answer(ok=True, value="SecurityError"))

        run(host, "await new Promise((r) => setTimeout(r, 1000)); return null;")
        self.assertEqual(self.chart_lines("FRAME") + self.chart_lines("OPAQUE"), [])
        self.assertEqual(host.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])
        self.assert_site_still_served()

    def test_requests_and_forms_that_are_no_calls_reach_nothing(self):
        frame_url = self.site.foreign + "/widget"
        host = self.go_to(self.url("/dashboard?desktop=1&frame=" + urllib.parse.quote(frame_url, safe="")))
        frame = self.site.wait_page(frame_url)
        # Every kind of body, from the foreign frame and from the site page.
        for name, page in (("foreign frame", frame), ("site page", host)):
            with self.subTest(sender=name):
                outcome = run(page, send_bodies_js(), timeout=120)
                self.assertTrue(outcome.ok, outcome)
                self.assertTrue(self.shell.alive(), self.shell.stderr())
        # A form with a field shaped as a call, from the site page.
        self.assertEqual(run(host, FORM_POST_JS), Answer(ok=True, value="sent"))
        self.assertTrue(self.shell.alive(), self.shell.stderr())
        self.assert_nothing_opened()
        self.assertEqual(host.invoke("list_charts"), Answer(ok=True, value=[]))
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
        rows = [
            ("SITEWAIT", True, "wait"),
            ("SITERACE", True, "race"),
            ("SITEFAST", True, "fast"),
            ("FORWAIT", False, "wait"),
            ("FORRACE", False, "race"),
            ("FORFAST", False, "fast"),
        ]
        call = "api.invoke('open_chart', { sym: '%s' })"
        settle = "try { return { value: await p }; } catch (e) { return { error: e.message }; }"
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

                if timing != "fast":
                    allowed = {"value": None}
                    refused = {"error": refusal("open_chart")}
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
        # Raw calls made by the site page itself, so only the content is wrong.
        ok = {"ok": "any"}
        anything = {"answered": "any"}
        raw_cases = [
            ("no operation", "{ name: 'list_charts', body: '{}' }", MALFORMED),
            ("operation not a text", "{ op: 7, name: 'list_charts', body: '{}' }", MALFORMED),
            ("name not a text", "{ op: 'invoke', name: ['list_charts'], body: '{}' }", MALFORMED),
            ("body not a text", "{ op: 'invoke', name: 'list_charts', body: {} }", MALFORMED),
            ("unknown operation", "{ op: 'launch', name: 'list_charts', body: '{}' }", MALFORMED),
            ("not JSON", "{ op: 'invoke', name: 'list_charts', body: 'not json' }", MALFORMED),
            ("empty body", "{ op: 'invoke', name: 'list_charts', body: '' }", MALFORMED),
            ("trailing junk", "{ op: 'invoke', name: 'list_charts', body: '{} junk' }", MALFORMED),
            ("lone surrogate", "{ op: 'invoke', name: 'list_charts', body: '{\"x\":\"\\ud800\"}' }", anything),
            # Refused whole, whatever the command would have read of it.
            ("deep arrays as body", f"{{ op: 'invoke', name: 'list_charts', body: {DEEP_ARRAYS} }}", TOO_DEEP),
            ("deep arrays as args", f"{{ op: 'invoke', name: 'open_chart', body: {DEEP_ARRAYS} }}", TOO_DEEP),
            ("deep objects as args", f"{{ op: 'invoke', name: 'list_charts', body: {DEEP_OBJECTS} }}", TOO_DEEP),
            ("deep payload", f"{{ op: 'emit', name: 'mx-open-chart', body: {DEEP_ARRAYS} }}", TOO_DEEP),
            ("deep args, unknown command", f"{{ op: 'invoke', name: 'open_chartz', body: {DEEP_OBJECTS} }}",
             refusal("open_chartz")),
            ("10 MB body", f"{{ op: 'invoke', name: 'open_chart', body: '{{\"sym\":\"' + 'A'.repeat("
             f"{10 * MEGABYTE}) + '\"}}' }}", TOO_LARGE),
        ]
        for name, detail, expected in raw_cases:
            with self.subTest(raw=name):
                reply = raw_call(self.main, detail)
                self.assertFalse(reply.timed_out, reply)
                if expected is anything:
                    self.assertTrue(reply.ok or reply.err, reply)
                elif expected is ok:
                    self.assertTrue(reply.ok, reply)
                elif expected in (MALFORMED, TOO_LARGE, TOO_DEEP) or expected.startswith("Command "):
                    self.assertEqual(reply.err, expected, reply)
                else:
                    self.assertIn(expected, reply.err or "", reply)
                self.assertTrue(self.shell.alive(), self.shell.stderr())

        # Events that are not calls at all are left alone.
        for detail in ("null", "'open_chart'", "42", "{ op: 'invoke', name: 'open_chart', body: '{}', id: 'x' }"):
            with self.subTest(not_a_call=detail):
                self.assertTrue(raw_call(self.main, detail, ms=500).timed_out)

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

        # Input the page API cannot send rejects the promise, never throws.
        unsendable = run(self.main, """
const cyclic = {}; cyclic.self = cyclic;
const calls = {
  cyclic: () => api.invoke('open_chart', cyclic),
  bigint: () => api.invoke('open_chart', { sym: 10n }),
  payload: () => api.emit('mx-open-chart', { sym: 1n }),
  name: () => api.invoke({ toString() { throw new Error('no'); } }, {}),
  symbol: () => api.emit(Symbol('x'), {}),
  toJSON: () => api.invoke('open_chart', { toJSON() { throw new Error('no'); } }),
};
const out = {};
for (const [key, make] of Object.entries(calls)) {
  let promise;
  try { promise = make(); } catch (e) { out[key] = 'threw ' + e.name; continue; }
  if (!(promise instanceof Promise)) { out[key] = 'no promise'; continue; }
  try { await promise; out[key] = 'resolved'; }
  catch (e) { out[key] = e instanceof Error && e.message.length > 0 ? 'rejected' : 'bad rejection'; }
}
return out;
""")
        self.assertEqual(unsendable.value, {k: "rejected" for k in
                                            ("cyclic", "bigint", "payload", "name", "symbol", "toJSON")})

        # An argument of 10 MB through the page API: the transport's limit.
        big = run(self.main, f"try {{ await api.invoke('mx_toast', {{ title: 'x'.repeat("
                             f"{10 * MEGABYTE}), body: 'b', url: '/' }}); return 'answered'; }}"
                             " catch (e) { return e.message; }", timeout=120)
        self.assertEqual(big, Answer(ok=True, value=TOO_LARGE))

        # Nothing was carried out: no chart, no notification.
        self.assert_nothing_opened()
        self.assertEqual(self.main.invoke("list_charts"), Answer(ok=True, value=[]))
        self.assert_site_still_served()


if __name__ == "__main__":
    unittest.main()
