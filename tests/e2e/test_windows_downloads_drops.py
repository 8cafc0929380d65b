"""What a document can make the desktop do besides bridge calls.

New windows, downloads and drops: only a site page may reach the desktop's
opener, and only on the user's own click; a frame of another origin gets
nothing by window.open, link or form; nothing is downloaded without the user
choosing the place; and nothing dropped on a window navigates it.
"""

import os
import time
import unittest
import urllib.parse

from harness.case import ShellTestCase
from harness.pointer import FakeBrowser, click, drag_onto
from harness.scripts import run
from harness.shell import MAIN_TITLE
from harness.site import Answer

CHOOSER_TITLE = "Save File"

# Covers the whole viewport with one element, so that a real click anywhere
# in the window lands on it.
COVER = "position:fixed;left:0;top:0;width:100vw;height:100vh;display:block;z-index:99;"


def cover_with(html):
    return (f"const holder = document.createElement('div');"
            f"holder.innerHTML = {html!r};"
            f"const node = holder.firstElementChild; node.style.cssText = {COVER!r};"
            f"document.body.appendChild(node); return node.tagName;")


class WindowsDownloadsDrops(ShellTestCase):
    def start_bus_services(self):
        self.browser = FakeBrowser(self.workdir)

    def host_with_foreign_frame(self):
        frame_url = self.site.foreign + "/widget"
        host_url = self.url("/dashboard?desktop=1&frame=" + urllib.parse.quote(frame_url, safe=""))
        mark = self.site.mark()
        self.main.navigate(host_url)
        host = self.site.wait_page(host_url, since=mark)
        frame = self.site.wait_page(frame_url, since=mark)
        self.main = host
        return host, frame

    def settle(self, seconds=2.0):
        time.sleep(seconds)

    def files_named(self, *names):
        found = []
        for top, _, files in os.walk(self.workdir):
            found += [os.path.join(top, f) for f in files if f in names]
        return found

    def chooser_shown(self):
        return any(w.title == CHOOSER_TITLE and w.viewable for w in self.shell.windows())

    def test_only_the_sites_own_click_reaches_the_opener(self):
        main = self.main_window
        # Without a gesture the site page opens nothing, by window.open or by
        # a click a script made.
        outcome = run(self.main, """
const popup = window.open('https://example.test/script-open');
const link = document.createElement('a');
link.href = 'https://example.test/script-click'; link.target = '_blank';
document.body.appendChild(link); link.click();
return popup;
""")
        self.assertEqual(outcome, Answer(ok=True, value=None))
        self.settle()
        self.assertEqual(self.browser.opened(), [])

        # A frame of another origin: window.open on load, and a link and a
        # form aimed at a new window, each clicked for real by the user.
        host, frame = self.host_with_foreign_frame()
        run(frame, "window.open('https://example.test/frame-open'); return null;")
        self.assertTrue(run(host, f"document.getElementById('frame').style.cssText = {COVER!r}; return 1;").ok)
        for element in ('<a target="_blank" href="https://example.test/frame-link">link</a>',
                        '<form target="_blank" action="https://example.test/frame-form">'
                        '<button style="width:100%;height:100%">go</button></form>'):
            with self.subTest(frame_element=element[:20]):
                self.assertTrue(run(frame, cover_with(element)).ok)
                click(self.env.display.name, main.id)
                self.settle()
                run(frame, "document.body.lastElementChild.remove(); return null;")
        self.assertEqual(self.browser.opened(), [])
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])

        # The site's own link for a new window, clicked by the user, goes to
        # the desktop's browser, once.
        mark = self.site.mark()
        dashboard = self.url("/dashboard?desktop=1")
        self.main.navigate(dashboard)
        self.main = self.site.wait_page(dashboard, since=mark)
        self.assertTrue(run(self.main, cover_with(
            '<a target="_blank" href="https://example.test/clicked">news</a>')).ok)
        click(self.env.display.name, main.id)
        self.assertEqual(self.browser.wait_opened(1), ["https://example.test/clicked"])
        self.settle()
        self.assertEqual(self.browser.opened(), ["https://example.test/clicked"])
        self.assertEqual(self.shell.visible_titles(), [MAIN_TITLE])
        self.assertTrue(self.shell.alive(), self.shell.stderr())

    def test_a_click_goes_by_its_nearest_link_and_the_page_may_cancel_it(self):
        main = self.main_window
        cases = [
            # An <a> without an address inside a link for a new window: the
            # click is on no link, and the outer one is not followed.
            ("a link element without an address", f"""
const outer = document.createElement('a');
outer.href = 'https://example.test/outer'; outer.target = '_blank';
const inner = document.createElement('a');
inner.textContent = 'no address'; inner.style.cssText = {COVER!r};
outer.appendChild(inner); document.body.appendChild(outer);
return null;"""),
            # The site handles the click itself, in a handler on the window
            # added after the shell's own: no system browser as well.
            ("a click the page cancels",
             "window.addEventListener('click', (event) => event.preventDefault());" + cover_with(
                 '<a target="_blank" href="https://example.test/cancelled">chart</a>')),
        ]
        for name, source in cases:
            with self.subTest(case=name):
                mark = self.site.mark()
                page = self.url("/dashboard?desktop=1")
                self.main.navigate(page)
                self.main = self.site.wait_page(page, since=mark)
                self.assertTrue(run(self.main, source).ok)
                click(self.env.display.name, main.id)
                self.settle()
                self.assertEqual(self.browser.opened(), [])

        # A Control+click on a plain link goes to the browser, once, and the
        # window itself stays where it was.
        mark = self.site.mark()
        page = self.url("/dashboard?desktop=1")
        self.main.navigate(page)
        self.main = self.site.wait_page(page, since=mark)
        self.assertTrue(run(self.main, cover_with(
            '<a href="https://example.test/plain">plain</a>')).ok)
        click(self.env.display.name, main.id, holding="ctrl")
        self.assertEqual(self.browser.wait_opened(1), ["https://example.test/plain"])
        self.settle()
        # The same document still answers: the window did not follow the link.
        self.assertTrue(self.main.probe().ok)
        self.assertEqual(self.browser.opened(), ["https://example.test/plain"])

    def test_downloads_need_the_site_a_gesture_and_a_chosen_place(self):
        make_download = """
const a = document.createElement('a');
a.href = URL.createObjectURL(new Blob(['velquor download test'], { type: 'text/plain' }));
a.download = %r;
document.body.appendChild(a);
%s
return a.href;
"""
        # Started by scripts, with no click of the user: from a foreign frame
        # and from the site page. Both are cancelled without a question.
        host, frame = self.host_with_foreign_frame()
        self.assertTrue(run(frame, make_download % ("frame.txt", "a.click();")).ok)
        self.assertTrue(run(host, make_download % ("script.txt", "a.click();")).ok)
        self.settle(3)
        self.assertFalse(self.chooser_shown())
        self.assertEqual(self.files_named("frame.txt", "script.txt"), [])

        # The user clicks a download link of the site: the desktop's file
        # chooser asks where; dismissing it writes nothing.
        self.assertTrue(run(host, make_download % ("site.txt", f"a.style.cssText = {COVER!r};")).ok)
        click(self.env.display.name, self.main_window.id)
        chooser = self.shell.wait_window(CHOOSER_TITLE, timeout=30)
        self.shell.close_window(chooser)
        self.shell.wait_window(CHOOSER_TITLE, viewable=False, timeout=30)
        self.settle()
        self.assertEqual(self.files_named("site.txt", "frame.txt", "script.txt"), [])
        self.assertTrue(self.shell.alive(), self.shell.stderr())

    def test_nothing_dropped_on_a_window_navigates_it(self):
        before = run(self.main, "window.dragsSeen = 0;"
                                "window.addEventListener('dragover', () => { window.dragsSeen++; });"
                                "return location.href;")
        self.assertTrue(before.ok, before)
        dropped = ["file:///etc/hostname", "https://example.test/dropped"]
        for uri in dropped:
            with self.subTest(dropped=uri):
                drag_onto(self.env.display.name, self.main_window.id, [uri])
                self.settle()
                # The same document still answers, so the window did not leave
                # it, and the drag did reach it.
                self.assertEqual(run(self.main, "return location.href;", timeout=15), before)
                seen = run(self.main, "const n = window.dragsSeen; window.dragsSeen = 0; return n;")
                self.assertGreater(seen.value, 0, seen)
        self.assertTrue(self.shell.alive(), self.shell.stderr())


if __name__ == "__main__":
    unittest.main()
