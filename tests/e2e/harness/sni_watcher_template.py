"""A python3-dbusmock template: a bare StatusNotifierWatcher that records calls.

Loaded from its path (`--template .../sni_watcher_template.py`). dbusmock
takes the bus name before it loads a template but handles no call until the
template has added its methods, so an item that registers the moment the
name appears is still answered and recorded.
"""

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ("RegisterStatusNotifierItem", "s", "", ""),
        ("RegisterStatusNotifierHost", "s", "", ""),
    ])
    mock.AddProperties(MAIN_IFACE, {
        "RegisteredStatusNotifierItems": mock_array(),
        "IsStatusNotifierHostRegistered": True,
        "ProtocolVersion": 0,
    })


def mock_array():
    import dbus
    return dbus.Array([], signature="s")
