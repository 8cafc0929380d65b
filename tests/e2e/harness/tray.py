"""The tray as a desktop's panel sees it: a watcher, the item and its menu.

`Watcher` is a bare org.kde.StatusNotifierWatcher of our own on the test bus.
It records who called RegisterStatusNotifierItem with what, so a test can
tell the shell's registration from anyone else's and count repeats. It is
served from a thread of this process with its own GLib main context, because
the test's thread never runs a main loop.

`TrayItem` talks to the shell's item the way a panel does: it reads the
org.kde.StatusNotifierItem properties, calls Activate (the left click) and
sends com.canonical.dbusmenu Event(id, "clicked") for a menu row.
"""

import threading
from dataclasses import dataclass

from gi.repository import Gio, GLib

from .bus import own_name
from .wait import SCALE, wait_until

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPERTIES_IFACE = "org.freedesktop.DBus.Properties"

_WATCHER_XML = f"""
<node>
  <interface name="{WATCHER_NAME}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>
"""


@dataclass(frozen=True)
class Registration:
    sender: str   # the unique bus name the call came from
    service: str  # the argument: the item's bus name (or object path)


class Watcher:
    """A StatusNotifierWatcher on a test bus that records every registration."""

    def __init__(self, bus_address):
        self.address = bus_address
        self._lock = threading.Lock()
        self._registrations = []
        self._loop = None
        self._thread = None
        self._failure = None

    def start(self):
        ready = threading.Event()
        self._thread = threading.Thread(target=self._serve, args=(ready,), daemon=True,
                                        name="status-notifier-watcher")
        self._thread.start()
        if not ready.wait(30 * SCALE):
            raise RuntimeError("the test's status notifier watcher did not start")
        if self._failure:
            raise RuntimeError(f"the test's status notifier watcher failed: {self._failure}")
        return self

    def registrations(self):
        with self._lock:
            return list(self._registrations)

    def stop(self):
        """Leaves the bus, which drops the watcher's name, and ends its thread."""
        if self._loop is not None:
            self._loop.quit()
        if self._thread is not None:
            self._thread.join(timeout=30 * SCALE)
            self._thread = None

    # --- the watcher's own thread ---------------------------------------

    def _serve(self, ready):
        context = GLib.MainContext()
        context.push_thread_default()
        connection = None
        try:
            connection = Gio.DBusConnection.new_for_address_sync(
                self.address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            info = Gio.DBusNodeInfo.new_for_xml(_WATCHER_XML).interfaces[0]
            connection.register_object(WATCHER_PATH, info, self._on_call, self._on_property, None)
            # The object answers before the name exists, so an item that
            # registers the moment the name appears is always served.
            own_name(connection, WATCHER_NAME)
            self._loop = GLib.MainLoop(context)
        except Exception as exc:  # reported to start() in the test's thread
            self._failure = exc
            ready.set()
            context.pop_thread_default()
            return
        ready.set()
        try:
            self._loop.run()
        finally:
            try:
                connection.close_sync(None)
            except GLib.Error:
                pass
            context.pop_thread_default()

    def _on_call(self, _connection, sender, _path, _iface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            with self._lock:
                self._registrations.append(Registration(sender, parameters.unpack()[0]))
        invocation.return_value(None)

    def _on_property(self, _connection, _sender, _path, _iface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                return GLib.Variant("as", [r.service for r in self._registrations])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)


@dataclass(frozen=True)
class MenuRow:
    id: int
    kind: str   # "standard" or "separator"
    label: str
    enabled: bool
    visible: bool


class TrayItem:
    """The shell's StatusNotifierItem, reached at the bus name it registered."""

    def __init__(self, bus, service):
        self.bus = bus
        self.service = service

    def properties(self):
        return self.bus.call(self.service, ITEM_PATH, PROPERTIES_IFACE, "GetAll",
                             GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})")[0]

    def activate(self, x=0, y=0):
        """What a panel sends for a left click on the icon."""
        self.bus.call(self.service, ITEM_PATH, ITEM_IFACE, "Activate",
                      GLib.Variant("(ii)", (x, y)))

    def menu_path(self):
        return self.properties()["Menu"]

    def menu(self):
        """The top-level rows of the context menu, in order."""
        _revision, (_root, _props, children) = self.bus.call(
            self.service, self.menu_path(), MENU_IFACE, "GetLayout",
            GLib.Variant("(iias)", (0, 1, [])), "(u(ia{sv}av))")
        rows = []
        for item_id, props, _grandchildren in children:
            rows.append(MenuRow(item_id, props.get("type", "standard"), props.get("label", ""),
                                props.get("enabled", True), props.get("visible", True)))
        return rows

    def click(self, label):
        """Sends the "clicked" event for the row with this label, as a panel does."""
        rows = [row for row in self.menu() if row.label == label]
        if len(rows) != 1:
            raise AssertionError(f"expected one menu row {label!r}, found {rows!r}")
        self.bus.call(self.service, self.menu_path(), MENU_IFACE, "Event",
                      GLib.Variant("(isvu)", (rows[0].id, "clicked", GLib.Variant("s", ""), 0)))


def process_of(bus, name):
    """The pid behind a bus name, as the bus daemon knows it."""
    return bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]


def wait_registration(watcher, pid, bus, timeout=60):
    """The first registration whose sender is the process pid."""
    def found():
        return next((r for r in watcher.registrations() if process_of(bus, r.sender) == pid),
                    None)
    return wait_until(found, f"process {pid} to register its tray item", timeout)
