"""What a page of the site itself cannot do to the shell through the page
operations, however it calls them: crash it with deep nesting or a menu that
holds itself, cut it off the session bus with a deep tray menu, or grow it
without end with listeners. The shell survives each and keeps serving; and
should it ever lose the session bus anyway, it ends with a line rather than
run on where no later launch can reach it."""

import subprocess

from gi.repository import GLib

from harness.case import ShellTestCase
from harness.scripts import raw_call, run
from harness.shell import popout_title
from harness.tray import MENU_IFACE, Watcher, wait_registration
from harness.wait import wait_until

import ops_pages as ops

APP_ID = "ai.velquor.desktop"
TOO_DEEP = "bridge call nested more than 64 levels deep"
LEVELS = 1_000_000  # two megabytes of brackets, well under the body limit
MENU_DEPTH = 16
LISTENERS = 256


def deep(levels):
    """A JS expression for JSON text of `levels` nested arrays."""
    return f"'['.repeat({levels}) + ']'.repeat({levels})"


def nested(levels):
    value = []
    for _ in range(levels - 1):
        value = [value]
    return value


def row_count(node):
    _id, _props, children = node
    return len(children) + sum(row_count(child) for child in children)


def layout_depth(node):
    """How many levels of rows hang below a dbusmenu layout node."""
    _id, _props, children = node
    return 1 + max((layout_depth(child) for child in children), default=0) if children else 0


class HostileOperations(ShellTestCase):
    def start_bus_services(self):
        self.watcher = Watcher(self.bus.address).start()
        self.addCleanup(self.watcher.stop)

    def setUp(self):
        super().setUp()
        self.shell_name = wait_registration(self.watcher, self.shell.proc.pid, self.bus).sender

    def assert_still_serving(self):
        """Alive, on the bus under its name, and opening a chart for the site."""
        self.assertTrue(self.shell.alive(), self.shell.stderr())
        self.assertTrue(self.bus.has_owner(APP_ID), "the shell lost its name on the bus")
        self.assertEqual(self.main.invoke("close_charts").ok, True)
        self.assertTrue(self.main.invoke("open_chart", sym="MSFT").ok)
        self.shell.wait_window(popout_title("MSFT"))
        self.assertTrue(self.shell.alive(), self.shell.stderr())

    def test_a_call_nested_too_deeply_is_refused_whole(self):
        # Each of these copied or printed the value one level at a time and
        # overflowed the stack.
        cases = [
            ("event.emit", f"'{{\"event\":\"e\",\"payload\":' + {deep(LEVELS)} + '}}'"),
            ("event.emit_to", f"'{{\"target\":\"main\",\"event\":\"e\",\"payload\":' + {deep(LEVELS)} + '}}'"),
            ("notification.notify", f"'{{\"title\":\"t\",\"extra\":' + {deep(LEVELS)} + '}}'"),
            ("notification.cancel", f"'{{\"ids\":' + {deep(LEVELS)} + '}}'"),
            ("just past the bound", f"'{{\"event\":\"e\",\"payload\":' + {deep(64)} + '}}'"),
        ]
        for name, body in cases:
            with self.subTest(call=name):
                operation = "event.emit" if name == "just past the bound" else name
                reply = raw_call(self.main, f"{{ op: 'invoke', name: '{operation}', body: {body} }}")
                self.assertFalse(reply.timed_out, reply)
                self.assertEqual(reply.err, TOO_DEEP, reply)
                self.assertTrue(self.shell.alive(), self.shell.stderr())
        # The page API's emit carries its payload alone.
        reply = raw_call(self.main, f"{{ op: 'emit', name: 'symbol', body: {deep(LEVELS)} }}")
        self.assertEqual(reply.err, TOO_DEEP, reply)

        # At the bound the call goes through whole, and a listener hears it.
        ops.listen(self, self.main, "symbol", "event")
        payload = nested(63)  # inside the arguments' object: 64 levels
        self.assertIsNone(ops.value(self, self.main, "event.emit", {"event": "symbol", "payload": payload}))
        [heard] = ops.wait_heard(self.main, 1, "the event at the bound")
        self.assertEqual(heard["payload"], payload)
        self.assertEqual(self.notify.notifications(), [])
        self.assert_still_serving()

    def test_a_menu_cannot_hold_itself_through_its_predicted_handle(self):
        # Handles come in order: the next menu's handle is this one's plus one.
        first = ops.value(self, self.main, "menu.create", {})["rid"]
        predicted = first + 1
        self.assertEqual(
            ops.error(self.main, "menu.create", {"items": [
                {"text": "Loop", "kind": "submenu", "submenu": predicted}]}),
            "menu.create: a menu cannot hold itself")
        # What would have recursed without end finds no such menu.
        self.assertEqual(ops.error(self.main, "tray.create", {"menu": predicted}),
                         f"no menu with handle {predicted}")
        item = ops.value(self, self.main, "menu.create_item", {"text": "More"})["rid"]
        self.assertEqual(ops.error(self.main, "menu.append", {"rid": predicted, "item": item}),
                         f"no menu with handle {predicted}")
        # A cycle through a change is refused as well.
        inner = ops.value(self, self.main, "menu.create", {})["rid"]
        outer = ops.value(self, self.main, "menu.create", {"items": [
            {"text": "Inner", "kind": "submenu", "submenu": inner}]})["rid"]
        back = ops.value(self, self.main, "menu.create_item",
                         {"text": "Back", "kind": "submenu", "submenu": outer})["rid"]
        self.assertEqual(ops.error(self.main, "menu.append", {"rid": inner, "item": back}),
                         "menu.append: a menu cannot hold itself")
        tray = ops.value(self, self.main, "tray.create", {"menu": outer})["rid"]
        self.assertIsNone(ops.value(self, self.main, "menu.append", {"rid": outer, "item": item}))
        ops.value(self, self.main, "tray.remove", {"rid": tray})
        self.assert_still_serving()

    def menu_layout(self, rid):
        path = f"/ai/velquor/PageTray/{rid}/Menu"
        _revision, root = self.bus.call(self.shell_name, path, MENU_IFACE, "GetLayout",
                                        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return root

    def test_a_tray_menu_nests_only_as_deep_as_the_bus_carries(self):
        # Thirty menus, each around the one before, as far as the shell lets.
        menus = [ops.value(self, self.main, "menu.create", {"items": [{"text": "Leaf"}]})["rid"]]
        refusal = None
        while len(menus) < 30 and refusal is None:
            answer = ops.call(self.main, "menu.create", {"items": [
                {"text": f"Level {len(menus) + 1}", "kind": "submenu", "submenu": menus[-1]}]})
            if answer.ok:
                menus.append(answer.value["rid"])
            else:
                refusal = answer.error
        # The deepest menu made goes on a tray icon: its whole layout must
        # reach a panel, and the shell keep its place on the bus.
        tray = ops.value(self, self.main, "tray.create", {"id": "deep", "menu": menus[-1]})["rid"]
        root = wait_until(lambda: self.menu_layout(tray), "the icon's menu on the bus")
        self.assertTrue(self.shell.alive(), self.shell.stderr())
        self.assertTrue(self.bus.has_owner(APP_ID), "the shell was cut off the bus")
        self.assertEqual(layout_depth(root), len(menus))

        self.assertEqual((len(menus), refusal),
                         (MENU_DEPTH, f"menu.create: menus nest at most {MENU_DEPTH} levels deep"))
        # Deepening the tray's menu by a change is refused too.
        extra = ops.value(self, self.main, "menu.create", {})["rid"]
        holder = ops.value(self, self.main, "menu.create_item",
                           {"text": "Deeper", "kind": "submenu", "submenu": extra})["rid"]
        self.assertEqual(ops.error(self.main, "menu.append", {"rid": menus[0], "item": holder}),
                         f"menu.append: menus nest at most {MENU_DEPTH} levels deep")
        self.assertIsNone(ops.value(self, self.main, "menu.append", {"rid": menus[1], "item": holder}))
        wait_until(lambda: (lambda root: layout_depth(root) == MENU_DEPTH and
                            row_count(root) == MENU_DEPTH + 1)(self.menu_layout(tray)),
                   "the changed menu on the bus")
        self.assert_still_serving()

    def test_listeners_are_bounded_per_page(self):
        [_, (_, chart)] = ops.main_and_popout(self)
        made = run(self.main, f"""
            const ids = [];
            for (let i = 0; i < {LISTENERS + 1}; ++i) {{
              try {{
                ids.push(await api.invoke('event.listen', {{ event: 'e' + i }}));
              }} catch (e) {{
                return {{ made: ids.length, error: e.message }};
              }}
            }}
            return {{ made: ids.length, error: null }};""")
        self.assertTrue(made.ok, made)
        self.assertEqual(made.value, {"made": LISTENERS, "error": "too many listeners; unlisten some first"})
        # Every kind of listener counts; another page has its own bound.
        self.assertEqual(ops.error(self.main, "app.listen", {"event": "menu-item"}),
                         "too many listeners; unlisten some first")
        self.assertIsInstance(ops.value(self, chart, "event.listen", {"event": "symbol"}), int)
        # The page's listeners go with it.
        fresh = ops.reload(self, self.main)
        self.assertIsInstance(ops.value(self, fresh, "event.listen", {"event": "symbol"}), int)
        self.assert_still_serving()


class LostSessionBus(ShellTestCase):
    def test_the_shell_ends_with_a_line_when_the_session_bus_goes(self):
        self.assertTrue(self.bus.has_owner(APP_ID))
        self.bus.stop()
        try:
            status = self.shell.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the shell ran on without the session bus")
        self.assertEqual(status, 101, self.shell.stderr())
        self.assertIn("error while running Velquor Desktop: lost the session bus\n", self.shell.stderr())
