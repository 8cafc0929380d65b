"""A stand-in for the desktop's GlobalShortcuts portal on the test bus.

Debian 12 ships no portal backend for org.freedesktop.portal.GlobalShortcuts,
so the tests serve the portal's published interface themselves: the
org.freedesktop.portal.Desktop name with CreateSession, BindShortcuts and
ListShortcuts, each answered the portal's way, by a Response signal of a
Request object at /org/freedesktop/portal/desktop/request/SENDER/TOKEN,
and the session at .../session/SENDER/TOKEN. Every call is recorded with its
sender. `activate` and `deactivate` emit what the desktop sends when the user
presses and releases a bound shortcut. `decline` lists ids the user refuses
to bind; `refuse_session` makes CreateSession answer "cancelled".

Served from a thread of this process with its own GLib main context, like
the tray watcher, since the test's thread never runs a main loop.
"""

import threading
import time
from dataclasses import dataclass, field

from gi.repository import Gio, GLib

from .bus import own_name
from .wait import SCALE

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"

_XML = f"""
<node>
  <interface name="{IFACE}">
    <method name="CreateSession">
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/><arg type="a(sa{{sv}})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u" name="response"/><arg type="a{{sv}}" name="results"/></signal>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{{sv}}" name="details"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


@dataclass
class Call:
    sender: str
    method: str
    args: tuple
    handle: str = ""


@dataclass
class Session:
    sender: str
    path: str
    closed: bool = False
    bound: dict = field(default_factory=dict)  # id -> properties as requested


def _escaped(sender):
    return sender.lstrip(":").replace(".", "_")


class GlobalShortcutsPortal:
    def __init__(self, bus_address, decline=(), refuse_session=False):
        self.address = bus_address
        self.decline = set(decline)
        self.refuse_session = refuse_session
        self._lock = threading.Lock()
        self._calls = []
        self._sessions = {}
        self._loop = None
        self._context = None
        self._connection = None
        self._thread = None
        self._failure = None
        self._registrations = []

    def start(self):
        ready = threading.Event()
        self._thread = threading.Thread(target=self._serve, args=(ready,), daemon=True,
                                        name="global-shortcuts-portal")
        self._thread.start()
        if not ready.wait(30 * SCALE):
            raise RuntimeError("the test's GlobalShortcuts portal did not start")
        if self._failure:
            raise RuntimeError(f"the test's GlobalShortcuts portal failed: {self._failure}")
        return self

    def stop(self):
        if self._loop is not None:
            self._loop.quit()
        if self._thread is not None:
            self._thread.join(timeout=30 * SCALE)
            self._thread = None

    # --- what the tests read and do --------------------------------------

    def calls(self, method=None):
        with self._lock:
            return [c for c in self._calls if method is None or c.method == method]

    def sessions(self):
        with self._lock:
            return list(self._sessions.values())

    def activate(self, session, shortcut_id, token=None):
        options = {"activation_token": GLib.Variant("s", token)} if token else {}
        self._emit("Activated", session, shortcut_id, options)

    def deactivate(self, session, shortcut_id):
        self._emit("Deactivated", session, shortcut_id, {})

    def _emit(self, signal, session, shortcut_id, options):
        stamp = int(time.monotonic() * 1000)
        self._connection.emit_signal(
            None, PATH, IFACE, signal,
            GLib.Variant("(osta{sv})", (session.path, shortcut_id, stamp, options)))

    # --- the portal's own thread -----------------------------------------

    def _serve(self, ready):
        context = GLib.MainContext()
        context.push_thread_default()
        self._context = context
        try:
            self._connection = Gio.DBusConnection.new_for_address_sync(
                self.address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            self._info = Gio.DBusNodeInfo.new_for_xml(_XML)
            self._registrations.append(self._connection.register_object(
                PATH, self._info.lookup_interface(IFACE), self._on_call, self._on_property,
                None))
            own_name(self._connection, NAME)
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
                self._connection.close_sync(None)
            except GLib.Error:
                pass
            context.pop_thread_default()

    def _export(self, path, iface, on_call):
        self._registrations.append(self._connection.register_object(
            path, self._info.lookup_interface(iface), on_call, self._on_property, None))

    def _respond_later(self, handle, code, results):
        # After the method's reply, as a portal does: the caller has
        # subscribed to the Response before calling.
        def respond(*_):
            self._connection.emit_signal(
                None, handle, "org.freedesktop.portal.Request", "Response",
                GLib.Variant("(ua{sv})", (code, results)))
            return False
        source = GLib.timeout_source_new(50)
        source.set_callback(respond)
        source.attach(self._context)

    def _request(self, sender, options, call):
        token = options.get("handle_token", f"t{len(self._calls)}")
        handle = f"{PATH}/request/{_escaped(sender)}/{token}"
        self._export(handle, "org.freedesktop.portal.Request",
                     lambda *a: a[-1].return_value(None))
        call.handle = handle
        return handle

    def _on_call(self, _connection, sender, _path, _iface, method, parameters, invocation):
        args = parameters.unpack()
        call = Call(sender, method, args)
        if method == "CreateSession":
            handle = self._request(sender, args[0], call)
            token = args[0].get("session_handle_token", "s")
            session = Session(sender, f"{PATH}/session/{_escaped(sender)}/{token}")

            def on_session_call(*a):
                with self._lock:
                    session.closed = True
                a[-1].return_value(None)
            if not self.refuse_session:
                self._export(session.path, "org.freedesktop.portal.Session", on_session_call)
                with self._lock:
                    self._sessions[session.path] = session
            with self._lock:
                self._calls.append(call)
            invocation.return_value(GLib.Variant("(o)", (handle,)))
            if self.refuse_session:
                self._respond_later(handle, 1, {})
            else:
                self._respond_later(handle, 0,
                                    {"session_handle": GLib.Variant("s", session.path)})
        elif method == "BindShortcuts":
            session_path, shortcuts, _parent, options = args
            handle = self._request(sender, options, call)
            with self._lock:
                self._calls.append(call)
                session = self._sessions.get(session_path)
                bound = []
                for shortcut_id, props in shortcuts:
                    if shortcut_id in self.decline:
                        continue
                    if session is not None:
                        session.bound[shortcut_id] = props
                    bound.append((shortcut_id, {
                        "description": GLib.Variant("s", props.get("description", "")),
                        "trigger_description": GLib.Variant("s", props.get("preferred_trigger",
                                                                           ""))}))
            invocation.return_value(GLib.Variant("(o)", (handle,)))
            if session is None:
                self._respond_later(handle, 2, {})
            else:
                self._respond_later(handle, 0,
                                    {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
        elif method == "ListShortcuts":
            handle = self._request(sender, args[1], call)
            with self._lock:
                self._calls.append(call)
            invocation.return_value(GLib.Variant("(o)", (handle,)))
            self._respond_later(handle, 0, {})
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _on_property(self, *_args):
        return GLib.Variant("u", 1)
