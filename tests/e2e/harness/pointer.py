"""Real pointer input through the X server, and what the desktop's handlers got.

A page cannot tell these clicks and drags from a user's: they arrive through
the display server like any other input, so they count as user gestures.
"""

import os
import stat
import subprocess
import sys
import time

from .wait import SCALE, wait_until

_DRAG_SOURCE = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk

uris = sys.argv[1:]
window = Gtk.Window(title="velquor test drag source")
window.set_default_size(200, 200)
window.move(0, 0)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.drag_source_add_uri_targets()
box.drag_source_add_text_targets()

def on_get(widget, context, data, info, time_):
    if data.get_target().name() == "text/uri-list":
        data.set_uris(uris)
    else:
        data.set_text(uris[0], -1)

box.connect("drag-data-get", on_get)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("ready", flush=True)
Gtk.main()
"""


def _xdotool(display_name, *args):
    return subprocess.run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=display_name),
                          check=True, capture_output=True, text=True, timeout=30 * SCALE).stdout


def click(display_name, window_id, x=400, y=300, holding=None):
    """Clicks the primary button at (x, y) inside a window, holding a key if given ("ctrl")."""
    _xdotool(display_name, "windowactivate", "--sync", window_id)
    _xdotool(display_name, "mousemove", "--window", window_id, "--sync", x, y)
    if holding is None:
        _xdotool(display_name, "click", "1")
        return
    _xdotool(display_name, "keydown", holding)
    try:
        _xdotool(display_name, "click", "1")
    finally:
        _xdotool(display_name, "keyup", holding)


def drag_onto(display_name, window_id, uris, x=400, y=300):
    """Drags the given addresses from another program and drops them on a window."""
    source = subprocess.Popen([sys.executable, "-c", _DRAG_SOURCE, *uris],
                              env=dict(os.environ, DISPLAY=display_name, GDK_BACKEND="x11",
                                       NO_AT_BRIDGE="1"),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if source.stdout.readline().strip() != "ready":
            raise AssertionError("the drag source did not start")
        found = wait_until(lambda: _xdotool(display_name, "search", "--name", "velquor test drag source").split()
                           or None, what="the drag source window", timeout=30)
        source_id = found[0]
        _xdotool(display_name, "windowactivate", "--sync", source_id)
        _xdotool(display_name, "mousemove", "--window", source_id, "--sync", 100, 100)
        _xdotool(display_name, "mousedown", "1")
        # Past the drag threshold in a few steps, then over to the target.
        for step in range(1, 6):
            _xdotool(display_name, "mousemove", "--window", source_id, 100 + 8 * step, 100 + 8 * step)
            time.sleep(0.05)
        for step in range(1, 11):
            _xdotool(display_name, "mousemove", "--window", window_id, x - 10 + step, y - 10 + step)
            time.sleep(0.1)
        time.sleep(0.5)
        _xdotool(display_name, "mouseup", "1")
        time.sleep(1.0)
    finally:
        source.terminate()
        source.wait(timeout=10)


class FakeBrowser:
    """The desktop's default handler for web, mail and phone addresses, as a recorder.

    Installed into a shell's private XDG directories before it starts, so
    that what the shell hands to the desktop lands in a file the test reads.
    """

    SCHEMES = ("http", "https", "mailto", "tel")

    def __init__(self, workdir):
        self.record = os.path.join(workdir, "opened.txt")
        data = os.path.join(workdir, "data", "applications")
        config = os.path.join(workdir, "config")
        os.makedirs(data, exist_ok=True)
        os.makedirs(config, exist_ok=True)
        recorder = os.path.join(workdir, "record-opened.sh")
        with open(recorder, "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.record}'\n")
        os.chmod(recorder, stat.S_IRWXU)
        types = "".join(f"x-scheme-handler/{s};" for s in self.SCHEMES)
        with open(os.path.join(data, "velquor-test-browser.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={recorder} %u\nMimeType={types}\nNoDisplay=true\n")
        with open(os.path.join(config, "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\n")
            for s in self.SCHEMES:
                f.write(f"x-scheme-handler/{s}=velquor-test-browser.desktop\n")

    def opened(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_opened(self, count, timeout=30):
        return wait_until(lambda: self.opened() if len(self.opened()) >= count else None,
                          what=f"{count} addresses handed to the desktop", timeout=timeout)
