#!/usr/bin/python3
"""A notification server that answers every Notify only after a delay.

org.freedesktop.Notifications on the session bus named by
DBUS_SESSION_BUS_ADDRESS, with the capabilities "body" and "actions". Each
Notify is answered --delay-ms after it arrived (without holding up other
calls meanwhile). It records the summary and the kind (toast: with actions,
plain: without) of every Notify, and tells them through the extra method
net.velquor.Bench.Stats() -> (u count, as summaries, as kinds).

    DBUS_SESSION_BUS_ADDRESS=... bench/slow_notification_server.py --delay-ms 200
"""

import argparse

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
      <arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
  <interface name="net.velquor.Bench">
    <method name="Stats">
      <arg type="u" direction="out"/><arg type="as" direction="out"/><arg type="as" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--delay-ms", type=int, default=200)
    args = parser.parse_args()

    summaries, kinds = [], []
    next_id = [1]

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("slow-notify", "velquor bench", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "Stats":
            invocation.return_value(GLib.Variant("(uasas)", (len(summaries), summaries, kinds)))
        elif method == "Notify":
            _app, replaces, _icon, summary, _body, actions, _hints, _timeout = params.unpack()
            summaries.append(summary)
            kinds.append("toast" if actions else "plain")
            nid = replaces or next_id[0]
            if not replaces:
                next_id[0] += 1

            def answer():
                invocation.return_value(GLib.Variant("(u)", (nid,)))
                return GLib.SOURCE_REMOVE
            GLib.timeout_add(args.delay_ms, answer)

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        bus.register_object(PATH, interface, on_call, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, None,
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
