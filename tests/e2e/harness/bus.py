"""A private D-Bus session with a recording notification server.

Each shell run gets its own bus, so the shell's single-instance name and the
notification server never meet a developer's real session. The notification
server is python3-dbusmock's notification template: it records every call,
and its mock interface lets the test emit ActionInvoked like a user's click.
"""

import json
import os
import signal
import subprocess
from dataclasses import dataclass, field

from gi.repository import Gio, GLib

from . import processes
from .wait import wait_until


def own_name(connection, name):
    """Takes a well-known name on a test bus for a stand-in service, or raises."""
    reply = connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", GLib.Variant("(su)", (name, 4)),  # DO_NOT_QUEUE
        GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000, None)
    if reply.unpack()[0] != 1:  # PRIMARY_OWNER
        raise RuntimeError(f"{name} is already owned on the test bus")

NOTIFY_NAME = "org.freedesktop.Notifications"
NOTIFY_PATH = "/org/freedesktop/Notifications"
MOCK_IFACE = "org.freedesktop.DBus.Mock"

# Capabilities of the two kinds of server the tests need: one that supports
# clickable actions, and one without, which makes the shell fall back.
WITH_ACTIONS = "body actions"
WITHOUT_ACTIONS = "body body-markup"


@dataclass
class Notification:
    id: int
    app_name: str
    summary: str
    body: str
    actions: list
    hints: dict = field(default_factory=dict)
    timeout: int = -1


class SessionBus:
    def __init__(self, workdir):
        self.workdir = workdir
        self.address = None
        self._daemon = None
        self._conn = None

    def start(self):
        self._daemon = processes.spawn(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            log=os.path.join(self.workdir, "dbus-daemon.log"), stdout=subprocess.PIPE)
        self.address = self._daemon.stdout.readline().decode().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not print its address")
        self._conn = Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        return self

    @property
    def connection(self):
        return self._conn

    def call(self, name, path, iface, method, args=None, reply=None):
        result = self._conn.call_sync(name, path, iface, method, args,
                                      GLib.VariantType(reply) if reply else None,
                                      Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result is not None else None

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)), "(b)")[0]

    def stop(self):
        if self._conn is not None:
            try:
                self._conn.close_sync(None)
            except GLib.Error:
                pass
            self._conn = None
        if self._daemon is not None and self._daemon.stdout:
            self._daemon.stdout.close()
        processes.stop(self._daemon)


class NotificationServer:
    """org.freedesktop.Notifications on the private bus, recording every call."""

    def __init__(self, bus, capabilities=WITH_ACTIONS):
        self.bus = bus
        self.capabilities = capabilities
        self._proc = None

    def start(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        self._proc = processes.spawn(
            ["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
             "-p", json.dumps({"capabilities": self.capabilities})],
            env=env, log=os.path.join(self.bus.workdir, "notification-server.log"))
        wait_until(lambda: self.bus.has_owner(NOTIFY_NAME), "the notification server on the bus")
        return self

    def notifications(self):
        """Every Notify call so far, in order, with the id the server answered."""
        calls = self.bus.call(NOTIFY_NAME, NOTIFY_PATH, MOCK_IFACE, "GetCalls",
                              None, "(a(tsav))")[0]
        found = []
        next_id = 1  # the template numbers fresh notifications from 1
        for _stamp, method, args in calls:
            if method != "Notify":
                continue
            app_name, replaces_id, _icon, summary, body, actions, hints, timeout = args
            if replaces_id:
                nid = replaces_id
            else:
                nid, next_id = next_id, next_id + 1
            found.append(Notification(nid, app_name, summary, body, list(actions),
                                      dict(hints), timeout))
        return found

    def click(self, notification):
        """Emits ActionInvoked(id, "default"), what a click on the body sends."""
        args = [GLib.Variant("u", notification.id), GLib.Variant("s", "default")]
        self.emit("ActionInvoked", "us", args)

    def emit(self, signal, signature, args):
        """Emits any signal of the notification interface, args as variants."""
        self.bus.call(NOTIFY_NAME, NOTIFY_PATH, MOCK_IFACE, "EmitSignal",
                      GLib.Variant("(sssav)", (NOTIFY_NAME, signal, signature, args)))

    def calls(self, method):
        """The arguments of every call of method so far, in order."""
        calls = self.bus.call(NOTIFY_NAME, NOTIFY_PATH, MOCK_IFACE, "GetCalls",
                              None, "(a(tsav))")[0]
        return [list(args) for _stamp, name, args in calls if name == method]

    @property
    def pid(self):
        return self._proc.pid

    def pause(self):
        """Stops the server process: it keeps its name but answers nothing."""
        os.kill(self._proc.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self._proc.pid, signal.SIGCONT)

    def stop(self):
        processes.stop(self._proc)
