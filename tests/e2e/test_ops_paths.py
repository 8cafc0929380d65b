"""Paths, the first launch's link, global shortcuts and the opener, as pages reach them."""

import os
import unittest

from harness.case import ShellTestCase


class SmallKinds(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(self.main.invoke("open_chart", sym="AAPL").ok)
        chart = self.site.wait_page(self.url("/quote/AAPL?desktop=1&chartonly=1"))
        self.pages = {"main": self.main, "aux-1": chart}

    def test_paths_are_text_and_directories_are_the_users(self):
        env = self.shell.env
        home = env["HOME"]
        cases = [
            ("path.join", {"paths": ["/a", "b", "../c"]}, "/a/c"),
            ("path.normalize", {"path": "/x//y/./../z/"}, "/x/z"),
            ("path.normalize", {"path": "/../../etc/passwd"}, "/etc/passwd"),
            ("path.resolve", {"paths": ["notes", "a.txt"]}, home + "/notes/a.txt"),
            ("path.resolve", {"paths": ["/etc", "../root"]}, "/root"),
            ("path.basename", {"path": "/a/b/c.tar.gz"}, "c.tar.gz"),
            ("path.basename", {"path": "/a/b/c.txt", "ext": ".txt"}, "c"),
            ("path.dirname", {"path": "/a/b/c.txt"}, "/a/b"),
            ("path.extname", {"path": "/a/b/c.tar.gz"}, ".gz"),
            ("path.extname", {"path": "/a/.profile"}, ""),
            ("path.is_absolute", {"path": "a/b"}, False),
            ("path.separator", {}, "/"),
            ("path.delimiter", {}, ":"),
            ("path.directory", {"name": "home"}, home),
            ("path.directory", {"name": "temp"}, env["TMPDIR"]),
            ("path.directory", {"name": "app_data"}, env["XDG_DATA_HOME"] + "/ai.velquor.desktop"),
            ("path.directory", {"name": "app_cache"}, env["XDG_CACHE_HOME"] + "/ai.velquor.desktop"),
            ("path.directory", {"name": "config"}, env["XDG_CONFIG_HOME"]),
        ]
        for label, page in self.pages.items():
            for name, args, value in cases:
                with self.subTest(caller=label, name=name, args=args):
                    self.assertEqual(page.invoke(name, args).value, value)
            names = page.invoke("path.known_directories").value
            self.assertIn("downloads", names)
            for name in names:
                answer = page.invoke("path.directory", {"name": name})
                self.assertTrue(answer.ok, (name, answer))
                self.assertTrue(answer.value is None or os.path.isabs(answer.value), (name, answer))

    def test_shortcuts_link_and_opener(self):
        for label, page in self.pages.items():
            for text, held in (("Control+K", True), ("ctrl+alt+3", True), ("Control+Alt+Digit4", True),
                               ("Control+J", False), ("Control+Alt+5", False)):
                with self.subTest(caller=label, shortcut=text):
                    self.assertEqual(page.invoke("shortcut.is_registered", {"shortcut": text}).value, held)
            self.assertEqual(page.invoke("link.current").value, None)
            # Without a click or key press of the user, the opener takes nothing.
            answer = page.invoke("opener.open", {"url": "https://example.test/"})
            self.assertEqual(answer.error, "Opening an address needs a user gesture")
            answer = page.invoke("opener.open", {"url": "file:///etc/passwd"})
            self.assertEqual(answer.error, "Address not allowed by the opener scope")

    def test_argument_errors_and_foreign_pages(self):
        cases = [
            ("path.join", {"paths": "a/b"}, "expected an array of strings for key paths"),
            ("path.join", {"paths": ["a", None]}, "expected an array of strings for key paths"),
            ("path.normalize", {}, "missing required key path"),
            ("path.basename", {"path": "a", "ext": 1}, "expected a string for key ext"),
            ("path.directory", {"name": "../../etc"}, "no well-known directory for key name"),
            ("shortcut.is_registered", {"shortcut": "Control+Alt"}, "expected a shortcut for key shortcut"),
            ("shortcut.is_registered", {}, "missing required key shortcut"),
            ("opener.open", {"url": 5}, "expected a string for key url"),
            ("resource.close", {"rid": 1.5}, "expected an integer for key rid"),
        ]
        for label, page in self.pages.items():
            for name, args, words in cases:
                with self.subTest(caller=label, name=name, args=args):
                    self.assertEqual(page.invoke(name, args).error, f"invalid args for command {name}: {words}")
            self.assertEqual(page.invoke("resource.close", {"rid": 77}).error, "no resource 77 of this page")

        mark = self.site.mark()
        foreign_url = self.site.foreign + "/page"
        self.main.navigate(foreign_url)
        foreign = self.site.wait_page(foreign_url, since=mark)
        for name, args in (("path.directory", {"name": "home"}), ("path.resolve", {"paths": ["x"]}),
                           ("link.current", {}), ("shortcut.is_registered", {"shortcut": "Control+K"}),
                           ("resource.close", {"rid": 1})):
            with self.subTest(foreign=name):
                self.assertEqual(foreign.invoke(name, args).error, f"Command {name} not allowed by ACL")


if __name__ == "__main__":
    unittest.main()
