"""Tray icons of pages as further StatusNotifierItems on the bus: what a
panel reads and sends, their menus, and their end with the page."""

import base64

from gi.repository import GLib

from harness.case import ShellTestCase
from harness.tray import ITEM_IFACE, MENU_IFACE, PROPERTIES_IFACE, TrayItem, Watcher, wait_registration
from harness.wait import wait_until

import ops_pages as ops

RED_2X1 = base64.b64encode(bytes([255, 0, 0, 255, 0, 0, 255, 128])).decode()


def page_item_path(rid):
    return f"/ai/velquor/PageTray/{rid}"


class PageTrayIcons(ShellTestCase):
    def start_bus_services(self):
        self.watcher = Watcher(self.bus.address).start()
        self.addCleanup(self.watcher.stop)

    def setUp(self):
        super().setUp()
        # The shell's own item first: its registration names the shell's connection.
        self.shell_name = wait_registration(self.watcher, self.shell.proc.pid, self.bus).sender

    def props(self, rid):
        return self.bus.call(self.shell_name, page_item_path(rid), PROPERTIES_IFACE, "GetAll",
                             GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})")[0]

    def exported(self, rid):
        try:
            self.props(rid)
            return True
        except GLib.Error:
            return False

    def menu_rows(self, path):
        _rev, (_root, _props, children) = self.bus.call(
            self.shell_name, path, MENU_IFACE, "GetLayout", GLib.Variant("(iias)", (0, 1, [])),
            "(u(ia{sv}av))")
        return [(item_id, props.get("label", ""), props.get("toggle-state")) for item_id, props, _ in children]

    def click_row(self, path, row_id):
        self.bus.call(self.shell_name, path, MENU_IFACE, "Event",
                      GLib.Variant("(isvu)", (row_id, "clicked", GLib.Variant("s", ""), 0)))

    def test_icons_from_main_and_a_popout_on_the_bus(self):
        for label, page in ops.main_and_popout(self):
            with self.subTest(window=label):
                ops.listen(self, page, "tray-icon", "app")
                ops.listen(self, page, "menu-item", "app")
                icon = ops.value(self, page, "image.from_pixels", {"rgba": RED_2X1, "width": 2, "height": 1})
                made = ops.value(self, page, "tray.create", {
                    "id": f"alerts-{label}", "title": "Alerts", "tooltip": "3 alerts", "icon": icon["rid"]})
                rid = made["rid"]
                self.assertEqual(made["id"], f"alerts-{label}")
                wait_until(lambda: any(r.sender == self.shell_name and r.service == page_item_path(rid)
                                       for r in self.watcher.registrations()),
                           "the page's icon registered by its path")
                props = self.props(rid)
                self.assertEqual((props["Id"], props["Title"], props["ToolTip"][2], props["Status"], props["Menu"]),
                                 (f"alerts-{label}", "Alerts", "3 alerts", "Active", "/"))
                self.assertEqual([(w, h, bytes(data)) for w, h, data in props["IconPixmap"]],
                                 [(2, 1, bytes([255, 255, 0, 0, 128, 0, 0, 255]))])

                ops.value(self, page, "tray.set_title", {"rid": rid, "title": "Alerts (4)"})
                ops.value(self, page, "tray.set_visible", {"rid": rid, "visible": False})
                props = self.props(rid)
                self.assertEqual((props["Title"], props["Status"]), ("Alerts (4)", "Passive"))

                menu = ops.value(self, page, "menu.create", {"items": [
                    {"text": "Open_alerts", "id": "open"}, {"kind": "separator"},
                    {"text": "Mute", "kind": "check", "id": "mute"}]})
                ops.value(self, page, "tray.set_menu", {"rid": rid, "menu": menu["rid"]})
                menu_path = self.props(rid)["Menu"]
                self.assertEqual(menu_path, page_item_path(rid) + "/Menu")
                rows = wait_until(lambda: (lambda r: r if len(r) == 3 else None)(self.menu_rows(menu_path)),
                                  "the icon's menu")
                self.assertEqual([(r[1], r[2]) for r in rows], [("Open__alerts", None), ("", None), ("Mute", 0)])

                self.click_row(menu_path, rows[2][0])
                self.bus.call(self.shell_name, page_item_path(rid), ITEM_IFACE, "Activate",
                              GLib.Variant("(ii)", (0, 0)))
                events = ops.wait_heard(page, 2, "the menu choice and the click in the page")
                by_event = {e["event"]: e["payload"] for e in events}
                self.assertEqual(by_event["tray-icon"], {"rid": rid, "id": f"alerts-{label}"})
                self.assertEqual((by_event["menu-item"]["id"], by_event["menu-item"]["checked"]), ("mute", True))
                self.assertEqual(sorted(e["event"] for e in events), ["menu-item", "tray-icon"])
                # The check mark follows the choice, on the bus too.
                wait_until(lambda: self.menu_rows(menu_path)[2][2] == 1, "the check mark on the bus")

                self.assertEqual(ops.value(self, page, "tray.find", {"id": f"alerts-{label}"})["rid"], rid)
                ops.value(self, page, "tray.remove", {"rid": rid})
                wait_until(lambda: not self.exported(rid), "the icon gone from the bus")
                self.assertIsNone(ops.value(self, page, "tray.find", {"id": f"alerts-{label}"}))

    def test_a_page_reaches_only_its_own_icons_and_leaves_none_behind(self):
        rid = ops.value(self, self.main, "tray.create", {"id": "mine"})["rid"]
        wait_until(lambda: self.exported(rid), "the icon on the bus")
        [_, (_, chart)] = ops.main_and_popout(self)
        cases = [
            (chart, "tray.set_title", {"rid": rid, "title": "taken"}, f"no tray icon with handle {rid}"),
            (chart, "tray.remove", {"rid": rid}, f"no tray icon with handle {rid}"),
            (self.main, "tray.create", {"id": "velquor-tray"},
             "invalid args for command tray.create: expected 1 to 64 letters, digits, '.', '_' or '-' (not the shell's own id) for key id"),
            (self.main, "tray.create", {"id": "mine"}, "a tray icon with that id exists"),
            (self.main, "tray.set_icon", {"rid": rid, "icon": 123456}, "no image with handle 123456"),
            (self.main, "tray.set_visible", {"rid": rid}, "invalid args for command tray.set_visible: missing required key visible"),
            (self.main, "tray.create", {"title": ["x"]}, "invalid args for command tray.create: expected a string for key title"),
        ]
        for page, name, args, message in cases:
            with self.subTest(name=name, args=args):
                self.assertEqual(ops.error(page, name, args), message)
        self.assertIsNone(ops.value(self, chart, "tray.find", {"id": "mine"}))
        # The shell's own icon is not a page's to find.
        self.assertIsNone(ops.value(self, self.main, "tray.find", {"id": "velquor-tray"}))

        ops.reload(self, self.main)
        wait_until(lambda: not self.exported(rid), "the reloaded page's icon gone")
        self.assertEqual(TrayItem(self.bus, self.shell_name).properties()["Id"], "velquor-tray")

        foreign = ops.foreign_page(self)
        self.assertEqual(ops.error(foreign, "tray.create", {}), "Command tray.create not allowed by ACL")
        ops.go_back(self, foreign)
