"""Looking at the shell's windows the way the desktop sees them.

A hidden GTK window is unmapped and dropped by the window manager, so windows
are found by walking the whole tree (not the manager's client list) and picking
those whose _NET_WM_PID is the shell's. A window the shell never showed may
not exist on the X server at all; for the tests that is the same as hidden.
"""

from dataclasses import dataclass

from Xlib import X, Xatom, Xutil, display, error, protocol


@dataclass(frozen=True)
class Window:
    id: int
    title: str
    viewable: bool


class Screen:
    def __init__(self, display_name):
        self._d = display.Display(display_name)
        self._root = self._d.screen().root
        self._atoms = {}

    def close(self):
        self._d.close()

    def _atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._d.intern_atom(name)
        return self._atoms[name]

    def wm_ready(self):
        prop = self._root.get_full_property(self._atom("_NET_SUPPORTING_WM_CHECK"),
                                            Xatom.WINDOW)
        return bool(prop and prop.value[0])

    def _prop(self, win, name, kind):
        try:
            prop = win.get_full_property(self._atom(name), kind)
        except error.XError:
            return None
        return prop.value if prop else None

    def _title(self, win):
        value = self._prop(win, "_NET_WM_NAME", self._atom("UTF8_STRING"))
        if value is None:
            value = self._prop(win, "WM_NAME", Xatom.STRING)
        if value is None:
            return ""
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def _walk(self, win):
        try:
            children = win.query_tree().children
        except error.XError:
            return
        for child in children:
            yield child
            yield from self._walk(child)

    def windows_of(self, pid):
        """The titled top-level windows of a process, mapped or not."""
        found = []
        self._d.sync()
        for win in self._walk(self._root):
            owner = self._prop(win, "_NET_WM_PID", Xatom.CARDINAL)
            if not owner or owner[0] != pid:
                continue
            title = self._title(win)
            if not title:
                continue  # GDK's client-leader window has no title
            try:
                viewable = win.get_attributes().map_state == X.IsViewable
            except error.XError:
                continue
            found.append(Window(win.id, title, viewable))
        return found

    def window(self, wid):
        win = self._d.create_resource_object("window", wid)
        try:
            viewable = win.get_attributes().map_state == X.IsViewable
        except error.XError:
            return None
        return Window(wid, self._title(win), viewable)

    def icon(self, wid):
        """A window's icon as the window manager reads it.

        The items of _NET_WM_ICON (width, height, then one ARGB value per
        pixel), or None; and whether WM_HINTS names an icon pixmap.
        """
        win = self._d.create_resource_object("window", wid)
        items = self._prop(win, "_NET_WM_ICON", Xatom.CARDINAL)
        try:
            hints = win.get_wm_hints()
        except error.XError:
            hints = None
        has_pixmap = bool(hints and hints.flags & Xutil.IconPixmapHint and hints.icon_pixmap)
        return (list(items) if items is not None else None), has_pixmap

    def active_window(self):
        value = self._prop(self._root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return value[0] if value else 0

    def _send_to_root(self, win_id, message, data):
        win = self._d.create_resource_object("window", win_id)
        event = protocol.event.ClientMessage(
            window=win, client_type=self._atom(message),
            data=(32, (data + [0] * 5)[:5]))
        self._root.send_event(
            event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self._d.flush()

    def activate(self, win_id):
        """Asks the window manager to activate a window, as a pager or taskbar would."""
        self._send_to_root(win_id, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime, 0])

    def request_close(self, win_id):
        """Asks the window manager to close a window, as its title-bar button does.

        The manager turns this into WM_DELETE_WINDOW for the client; nothing is
        destroyed behind the shell's back.
        """
        self._send_to_root(win_id, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2])
