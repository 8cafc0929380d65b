"""What the rest of the desktop does to the shell: later launches, links, keys.

- `later_launch` runs the binary again in the running shell's environment (same
  display, bus, TMPDIR), as a menu entry or a file manager would, and watches
  it for windows while it runs.
- `install_desktop_entry` puts the packaged desktop entry into a data
  directory, with Exec pointing at the built binary, and indexes its URL
  scheme, so `gio open velquor://...` reaches the shell as a desktop would.
- `press` types a key combination with xdotool on the test display;
  `num_lock_off` undoes the Num Lock that xdotool switches on to type a
  keypad digit, so later tests on the shared display start without it.
- `KeyGrabber` holds a passive grab on the root window from another X client,
  the way a program that already owns a shortcut would.
- `minimise` and `is_minimised` use the window manager's view of a window.
"""

import os
import re
import subprocess
import time
from dataclasses import dataclass

from Xlib import X, display

from . import processes, x11
from .wait import SCALE, wait_until

APP_ID = "ai.velquor.desktop"
SCHEME_TYPE = "x-scheme-handler/velquor"


@dataclass
class LaunchResult:
    returncode: int
    stdout: str
    stderr: str
    windows: list  # every titled window seen from the process while it ran


def later_launch(binary, env, args=(), timeout=60, display_name=None, extra_env=None):
    """Runs binary with args to its end; kills it (and fails) past the deadline."""
    run_env = dict(env, **(extra_env or {}))
    screen = x11.Screen(display_name or env["DISPLAY"])
    proc = subprocess.Popen([binary, *args], env=run_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    seen = []
    try:
        deadline = time.monotonic() + timeout * SCALE
        while proc.poll() is None and time.monotonic() < deadline:
            seen += [w for w in screen.windows_of(proc.pid) if w not in seen]
            time.sleep(0.05)
        if proc.poll() is None:
            processes.stop(proc)
            raise AssertionError(f"the later launch {args!r} was still running after {timeout}s")
        stdout, stderr = proc.communicate()
    finally:
        screen.close()
    return LaunchResult(proc.returncode, stdout.decode(errors="replace"),
                        stderr.decode(errors="replace"), seen)


def install_desktop_entry(source_dir, data_home, binary):
    """Installs the packaged desktop entry into data_home/applications.

    Only the program of the Exec line changes (to the built binary's absolute
    path); its field codes, the MimeType line and the rest stay as packaged,
    so a broken entry fails the test that relies on it.
    """
    source = os.path.join(source_dir, "packaging", f"{APP_ID}.desktop")
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r"^Exec=velquor(?= |$)", f"Exec={binary}", text, flags=re.MULTILINE)
    if count != 1:
        raise AssertionError(f"expected one 'Exec=velquor' line in {source}")
    applications = os.path.join(data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, f"{APP_ID}.desktop"), "w", encoding="utf-8") as f:
        f.write(text)
    subprocess.run(["update-desktop-database", applications], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60 * SCALE)
    return applications


def press(display_name, combination):
    """Types one key combination (xdotool syntax, e.g. "ctrl+alt+2")."""
    subprocess.run(["xdotool", "key", combination],
                   env=dict(os.environ, DISPLAY=display_name), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30 * SCALE)


def num_lock_off(display_name):
    """Turns Num Lock off on the display if it is on."""
    d = display.Display(display_name)
    try:
        mask = d.screen().root.query_pointer().mask
    finally:
        d.close()
    if mask & X.Mod2Mask:
        press(display_name, "Num_Lock")


# The grabbing program: another X client that takes a combination on the root
# window and holds it until it is stopped. It prints "grabbed" only once the
# server has accepted the grab, and "refused" if someone else holds it.
_GRABBER = r"""
import sys, time
from Xlib import X, XK, display, error
d = display.Display(sys.argv[1])
root = d.screen().root
code = d.keysym_to_keycode(XK.string_to_keysym(sys.argv[2]))
mods = int(sys.argv[3])
refused = []
root.grab_key(code, mods, True, X.GrabModeAsync, X.GrabModeAsync,
              onerror=lambda *a: refused.append(a))
d.sync()
print("refused" if refused else "grabbed", flush=True)
while True:
    time.sleep(60)
"""


class KeyGrabber:
    """Another program holding a global shortcut while it runs."""

    def __init__(self, display_name, keysym, modifiers, workdir):
        self.argv = ["/usr/bin/python3", "-c", _GRABBER, display_name, keysym, str(modifiers)]
        self.log = os.path.join(workdir, "key-grabber.log")
        self._proc = None

    def start(self):
        self._proc = processes.spawn(self.argv, log=self.log, stdout=subprocess.PIPE)
        line = self._proc.stdout.readline().decode().strip()
        if line != "grabbed":
            self.stop()
            raise RuntimeError(f"the helper could not take its grab ({line or 'no answer'})")
        return self

    def stop(self):
        if self._proc is not None and self._proc.stdout:
            self._proc.stdout.close()
        processes.stop(self._proc)


CONTROL_ALT = X.ControlMask | X.Mod1Mask


class WindowManagerView:
    """The window manager's state of client windows: minimised or not."""

    def __init__(self, display_name):
        self._d = display.Display(display_name)
        self._root = self._d.screen().root
        self._state = self._d.intern_atom("_NET_WM_STATE")
        self._hidden = self._d.intern_atom("_NET_WM_STATE_HIDDEN")
        self._change_state = self._d.intern_atom("WM_CHANGE_STATE")

    def close(self):
        self._d.close()

    def minimise(self, window_id):
        """Asks the manager to iconify a window (ICCCM WM_CHANGE_STATE)."""
        from Xlib import protocol
        win = self._d.create_resource_object("window", window_id)
        event = protocol.event.ClientMessage(window=win, client_type=self._change_state,
                                             data=(32, [3, 0, 0, 0, 0]))  # IconicState
        self._root.send_event(event,
                              event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self._d.flush()

    def is_minimised(self, window_id):
        win = self._d.create_resource_object("window", window_id)
        self._d.sync()
        prop = win.get_full_property(self._state, X.AnyPropertyType)
        return bool(prop) and self._hidden in prop.value

    def wait_minimised(self, window_id, minimised=True, timeout=30):
        state = "minimised" if minimised else "restored"
        return wait_until(lambda: self.is_minimised(window_id) == minimised or None,
                          f"window {window_id:#x} to be {state}", timeout)
