"""Menus of pages drawn by GTK: a pop-up at the pointer and a window's menu
bar, chosen with the keyboard as a user would, the choice reaching the page,
and the bar gone with the page."""

import time

from harness import desktop, scripts
from harness.case import ShellTestCase
from harness.shell import popout_title
from harness.wait import wait_until

import ops_pages as ops


class PageMenus(ShellTestCase):
    def press(self, *keys):
        for key in keys:
            desktop.press(self.env.display.name, key)
            time.sleep(0.2)

    def inner_height(self, page):
        return scripts.run(page, "return innerHeight;").value

    def test_a_popup_in_main_and_a_popout_reports_the_chosen_item(self):
        for label, page in ops.main_and_popout(self):
            with self.subTest(window=label):
                ops.listen(self, page, "menu-item", "app")
                more = ops.value(self, page, "menu.create", {"items": [{"text": "Alert at 200", "id": "alert"}]})
                menu = ops.value(self, page, "menu.create", {"items": [
                    {"text": "Disabled", "id": "off", "enabled": False},
                    {"text": "Buy AAPL", "id": "buy", "accelerator": "Ctrl+B"},
                    {"kind": "separator"},
                    {"text": "More", "kind": "submenu", "submenu": more["rid"]}]})
                self.assertEqual([(i["kind"], i["text"], i["accelerator"]) for i in
                                  ops.value(self, page, "menu.items", {"rid": menu["rid"]})],
                                 [("normal", "Disabled", None), ("normal", "Buy AAPL", "Ctrl+B"),
                                  ("separator", "", None), ("submenu", "More", None)])
                # A pop-up follows a key press or click of the user's in the
                # focused window.
                window = (self.main_window if label == "main"
                          else self.shell.wait_window(popout_title("AAPL")))
                self.shell.activate(window)
                self.shell.wait_active(window)
                self.press("shift")
                ops.value(self, page, "menu.popup", {"rid": menu["rid"]})
                time.sleep(0.5)
                # The disabled item is skipped: the first Down lands on "Buy AAPL".
                self.press("Down", "Return")
                event = ops.wait_heard(page, 1, "the chosen item in the page")[0]
                self.assertEqual((event["event"], event["payload"]["id"]), ("menu-item", "buy"))

    def test_a_window_menu_bar_works_and_goes_with_the_page(self):
        before = self.inner_height(self.main)
        ops.listen(self, self.main, "menu-item", "app")
        bar = ops.value(self, self.main, "menu.create", {"items": [
            {"text": "Watch", "id": "watch", "kind": "check"},
            {"text": "Buy", "id": "buy", "accelerator": "Ctrl+B"}]})
        ops.value(self, self.main, "menu.set_as_window_menu", {"rid": bar["rid"]})
        # The bar takes its height from the page.
        wait_until(lambda: self.inner_height(self.main) < before, "the page below a menu bar")

        self.shell.activate(self.main_window)
        self.shell.wait_active(self.main_window)
        self.press("F10", "Return")
        event = ops.wait_heard(self.main, 1, "the bar's item chosen")[0]
        self.assertEqual((event["payload"]["id"], event["payload"]["checked"]), ("watch", True))
        # The bar's accelerator works in its window, ahead of the page.
        self.press("ctrl+b")
        self.assertEqual(ops.wait_heard(self.main, 2, "the accelerator's item")[1]["payload"]["id"], "buy")
        self.assertEqual(ops.value(self, self.main, "menu.item_checked",
                                   {"rid": ops.value(self, self.main, "menu.items", {"rid": bar["rid"]})[0]["rid"]}),
                         True)

        page = ops.reload(self, self.main)
        wait_until(lambda: self.inner_height(page) == before, "the bar gone with its page")
        self.assertEqual(ops.error(page, "menu.items", {"rid": bar["rid"]}), f"no menu with handle {bar['rid']}")

    def test_argument_errors_and_other_pages_menus(self):
        menu = ops.value(self, self.main, "menu.create", {})["rid"]
        item = ops.value(self, self.main, "menu.create_item", {"text": "Buy"})["rid"]
        [_, (_, chart)] = ops.main_and_popout(self)
        cases = [
            (self.main, "menu.create_item", {}, "invalid args for command menu.create_item: missing required key text"),
            (self.main, "menu.create_item", {"text": "x", "accelerator": "Ctrl+Hyper+K"},
             "invalid args for command menu.create_item: expected an accelerator such as Ctrl+K for key accelerator"),
            (self.main, "menu.insert", {"rid": menu, "item": item},
             "invalid args for command menu.insert: missing required key position"),
            (self.main, "menu.set_item_checked", {"rid": item, "checked": True}, "only a check item has a check mark"),
            (self.main, "menu.popup", {"rid": item}, f"no menu with handle {item}"),
            (chart, "menu.append", {"rid": menu, "item": item}, f"no menu with handle {menu}"),
            (chart, "menu.set_as_window_menu", {"rid": menu}, f"no menu with handle {menu}"),
        ]
        for page, name, args, message in cases:
            with self.subTest(name=name, args=args):
                self.assertEqual(ops.error(page, name, args), message)
        foreign = ops.foreign_page(self)
        self.assertEqual(ops.error(foreign, "menu.create", {}), "Command menu.create not allowed by ACL")
        ops.go_back(self, foreign)
