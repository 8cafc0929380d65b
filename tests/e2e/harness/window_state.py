"""A window's state as the X server and the window manager hold it.

Reads what the page operations must agree with: a client window's place and
size on the screen, its frame's, the manager's _NET_WM_STATE flags, the
screen's size and the pointer's place.
"""

from Xlib import X, Xatom, display, error


class WindowState:
    def __init__(self, display_name):
        self._d = display.Display(display_name)
        self._root = self._d.screen().root

    def close(self):
        self._d.close()

    def _win(self, wid):
        return self._d.create_resource_object("window", wid)

    def flags(self, wid):
        """The _NET_WM_STATE atoms' names, e.g. {"_NET_WM_STATE_ABOVE"}."""
        try:
            prop = self._win(wid).get_full_property(self._d.intern_atom("_NET_WM_STATE"), Xatom.ATOM)
        except error.XError:
            return set()
        return {self._d.get_atom_name(a) for a in (prop.value if prop else [])}

    def client_rect(self, wid):
        """(x, y, width, height) of the client window on the screen."""
        win = self._win(wid)
        geometry = win.get_geometry()
        origin = win.translate_coords(self._root, 0, 0)
        # translate_coords maps the root's (0, 0) into the window: negate.
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def frame_extents(self, wid):
        """(left, right, top, bottom) the manager's frame adds, or zeros."""
        try:
            prop = self._win(wid).get_full_property(self._d.intern_atom("_NET_FRAME_EXTENTS"),
                                                    Xatom.CARDINAL)
        except error.XError:
            return (0, 0, 0, 0)
        return tuple(prop.value) if prop else (0, 0, 0, 0)

    def screen_size(self):
        screen = self._d.screen()
        return (screen.width_in_pixels, screen.height_in_pixels)

    def move_pointer(self, x, y):
        self._root.warp_pointer(x, y)
        self._d.sync()

    def pointer(self):
        reply = self._root.query_pointer()
        return (reply.root_x, reply.root_y)
