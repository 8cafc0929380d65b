"""Page events between the shell's windows, and the application's own events and facts."""

import json
import unittest

from harness import desktop
from harness.case import ShellTestCase
from harness.scripts import run
from harness.wait import wait_until

# Collects what a listener receives in window.__heard; answers the listener's id.
LISTEN = """
window.__heard = window.__heard || [];
return await api.listen(%s, (e) => window.__heard.push(e), %s);
"""
HEARD = "return window.__heard || [];"


class PageEvents(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.pages = {"main": self.main}
        for sym, label in (("AAPL", "aux-1"), ("MSFT", "aux-2")):
            self.assertTrue(self.main.invoke("open_chart", sym=sym).ok)
            self.pages[label] = self.site.wait_page(self.url(f"/quote/{sym}?desktop=1&chartonly=1"))

    def listen(self, page, event, kind="event"):
        answer = run(page, LISTEN % (json.dumps(event), json.dumps(kind)))
        self.assertTrue(answer.ok, answer)
        return answer.value

    def heard(self, label):
        answer = run(self.pages[label], HEARD)
        self.assertTrue(answer.ok, answer)
        return answer.value

    def test_a_chart_pop_out_follows_the_symbol_chosen_in_main(self):
        for label in ("main", "aux-1", "aux-2"):
            self.listen(self.pages[label], "symbol")
        # (emitting window, how, arguments, the windows that must hear it)
        cases = [
            ("main", "invoke", ("event.emit", {"event": "symbol", "payload": {"sym": "TSLA"}}),
             {"main", "aux-1", "aux-2"}),
            ("aux-1", "invoke", ("event.emit_to", {"target": "aux-2", "event": "symbol",
                                                   "payload": {"sym": "NVDA"}}), {"aux-2"}),
            ("main", "emit", ("symbol", {"sym": "AMD"}), {"main", "aux-1", "aux-2"}),
            ("aux-2", "invoke", ("event.emit", {"event": "other", "payload": 1}), set()),
            ("main", "invoke", ("event.emit_to", {"target": "aux-3", "event": "symbol"}), set()),
        ]
        expected = {label: [] for label in self.pages}
        for source, how, args, receivers in cases:
            with self.subTest(source=source, how=how, args=args):
                page = self.pages[source]
                answer = page.invoke(*args) if how == "invoke" else page.emit(*args)
                self.assertTrue(answer.ok, answer)
                payload = args[1].get("payload") if how == "invoke" else args[1]
                for label in receivers:
                    expected[label].append({"event": "symbol", "payload": payload, "source": source})
                for label in self.pages:
                    wait_until(lambda: [{k: e[k] for k in ("event", "payload", "source")}
                                        for e in self.heard(label)] == expected[label],
                               f"{label} to have heard {expected[label]}")

    def test_listeners_go_with_their_page(self):
        old_id = self.listen(self.pages["aux-2"], "symbol")
        self.listen(self.main, "symbol")
        # Another page cannot remove aux-2's listener.
        refused = self.main.invoke("event.unlisten", {"id": old_id})
        self.assertEqual(refused.error, f"no listener {old_id} of this page")

        url = self.pages["aux-2"].location
        mark = self.site.mark()
        self.pages["aux-2"].navigate(url)
        self.pages["aux-2"] = self.site.wait_page(url, since=mark)
        gone = self.pages["aux-2"].invoke("event.unlisten", {"id": old_id})
        self.assertEqual(gone.error, f"no listener {old_id} of this page")

        self.assertTrue(self.main.invoke("event.emit", {"event": "symbol", "payload": "X"}).ok)
        wait_until(lambda: len(self.heard("main")) == 1, "main to hear its own event")
        self.assertEqual(self.heard("aux-2"), [])

        # A listener removed by its page hears nothing more.
        new_id = self.listen(self.pages["aux-2"], "symbol")
        self.assertTrue(run(self.pages["aux-2"], f"return await api.unlisten({new_id});").ok)
        self.assertTrue(self.main.invoke("event.emit", {"event": "symbol", "payload": "Y"}).ok)
        wait_until(lambda: len(self.heard("main")) == 2, "main to hear the second event")
        self.assertEqual(self.heard("aux-2"), [])

    def test_the_site_event_emitted_as_an_operation_opens_a_chart(self):
        self.assertTrue(self.main.invoke("event.emit", {"event": "mx-open-chart",
                                                        "payload": {"sym": "IBM"}}).ok)
        self.site.wait_page(self.url("/quote/IBM?desktop=1&chartonly=1"))
        self.assertEqual(self.main.invoke("list_charts").value, ["AAPL", "MSFT", "IBM"])

    def test_application_facts_and_the_later_launch_event(self):
        for label in ("main", "aux-1"):
            page = self.pages[label]
            for name, value in (("app.name", "Velquor"), ("app.version", "0.3.4"),
                                ("app.identifier", "ai.velquor.desktop"),
                                ("app.package_type", "unpackaged"),
                                ("app.supports_multiple_windows", True)):
                with self.subTest(caller=label, name=name):
                    self.assertEqual(page.invoke(name).value, value)
            version = page.invoke("app.framework_version").value
            self.assertRegex(version, r"^2\.\d+\.\d+$")

        self.listen(self.pages["aux-1"], "second-launch", "app")
        result = desktop.later_launch(self.env.binary, self.shell.env,
                                      ["velquor://quote/AMD", "/home/user/notes.txt"])
        self.assertEqual(result.returncode, 0)
        wait_until(lambda: [e["payload"] for e in self.heard("aux-1")] == [{"links": ["velquor://quote/AMD"]}],
                   "the pop-out to hear the later launch's link")

    def test_argument_errors_and_foreign_pages(self):
        cases = [
            ("event.emit", {}, "missing required key event"),
            ("event.emit", {"event": "two words"}, "expected an event name for key event"),
            ("event.emit", {"event": "x" * 129}, "expected an event name for key event"),
            ("event.emit_to", {"event": "symbol"}, "missing required key target"),
            ("event.emit_to", {"target": "settings", "event": "symbol"}, "no shell window for key target"),
            ("event.listen", {"event": 5}, "expected a string for key event"),
            ("event.unlisten", {"id": "1"}, "expected an integer for key id"),
            ("app.listen", {"event": "symbol"}, "unknown application event for key event"),
        ]
        for label in ("main", "aux-1"):
            for name, args, words in cases:
                with self.subTest(caller=label, name=name, args=args):
                    answer = self.pages[label].invoke(name, args)
                    self.assertEqual(answer.error, f"invalid args for command {name}: {words}")

        self.listen(self.pages["aux-1"], "symbol")
        mark = self.site.mark()
        foreign_url = self.site.foreign + "/page"
        self.main.navigate(foreign_url)
        foreign = self.site.wait_page(foreign_url, since=mark)
        for name, args in (("event.emit", {"event": "symbol"}), ("event.listen", {"event": "symbol"}),
                           ("event.emit_to", {"target": "aux-1", "event": "symbol"}),
                           ("app.listen", {"event": "second-launch"}), ("app.name", {})):
            with self.subTest(foreign=name):
                answer = foreign.invoke(name, args)
                self.assertEqual(answer.error, f"Command {name} not allowed by ACL")
        self.assertFalse(foreign.emit("symbol", 1).ok)
        # A site page's own event still arrives, and it is the only one.
        self.assertTrue(self.pages["aux-2"].invoke("event.emit", {"event": "symbol", "payload": 2}).ok)
        wait_until(lambda: len(self.heard("aux-1")) == 1, "aux-1 to hear aux-2's event")
        self.assertEqual(self.heard("aux-1")[0]["source"], "aux-2")


if __name__ == "__main__":
    unittest.main()
