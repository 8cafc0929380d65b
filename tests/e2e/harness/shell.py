"""The real velquor binary, run as a user's session would run it.

Each run gets its own TMPDIR (where the debug log lives), HOME and XDG
directories (its web profile), its own D-Bus session and the shared display.
Nothing of the developer's environment leaks in beyond PATH and the locale.
"""

import atexit
import os
import re
import shutil
import tempfile

from . import processes, x11
from .wait import wait_until

BANNER = "=== Velquor shell booted (v0.3.3, pooled windows) ==="
MAIN_TITLE = "Velquor — Markets Terminal"
_LINE = re.compile(r"^\[(\d+)\] (.*)$")


def popout_title(name):
    return f"{name} — Velquor"


def _short_runtime_dir():
    path = tempfile.mkdtemp(prefix="vq-rt-", dir="/tmp")
    atexit.register(shutil.rmtree, path, True)
    return path


def private_env(root, display, bus_address):
    """An environment whose every per-user directory lies under root."""
    dirs = {name: os.path.join(root, sub) for name, sub in [
        ("HOME", "home"), ("TMPDIR", "tmp"), ("XDG_DATA_HOME", "data"),
        ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")]}
    # The engine's sandbox puts D-Bus proxy sockets in the runtime directory,
    # and a socket's path must fit in 108 bytes: a short directory of its own,
    # as a real session's /run/user/UID is.
    dirs["XDG_RUNTIME_DIR"] = _short_runtime_dir()
    for path in dirs.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "DISPLAY": display,
        "GDK_BACKEND": "x11",
        # No accessibility bus and no desktop settings daemon exist here;
        # these keep GTK from waiting for them.
        "NO_AT_BRIDGE": "1",
        "GSETTINGS_BACKEND": "memory",
        # Xvfb has no GPU; software GL keeps WebKit's compositor working.
        "LIBGL_ALWAYS_SOFTWARE": "1",
    }
    if bus_address:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    env.update(dirs)
    return env


def wayland_env(env, compositor):
    """Turns a private environment into a Wayland session's on compositor.

    GTK opens the compositor; DISPLAY stays set to the compositor's own X
    server, as XWayland's would be in a real session.
    """
    env = dict(env, GDK_BACKEND="wayland", XDG_SESSION_TYPE="wayland",
               DISPLAY=compositor.display_name)
    env["WAYLAND_DISPLAY"] = compositor.link_socket(env["XDG_RUNTIME_DIR"])
    return env


class Shell:
    def __init__(self, binary, display, bus_address, workdir, compositor=None):
        self.binary = binary
        self.display = display
        self.workdir = workdir
        self.env = private_env(workdir, display, bus_address)
        # On a Wayland compositor the shell's windows are not X windows:
        # window queries below find none, and tests read the pages instead.
        self.compositor = compositor
        if compositor is not None:
            self.env = wayland_env(self.env, compositor)
        self.stderr_path = os.path.join(workdir, "velquor.stderr")
        self.log_path = os.path.join(self.env["TMPDIR"], "velquor-debug.log")
        self.proc = None
        self.x = x11.Screen(display)

    def start(self):
        self.proc = processes.spawn([self.binary], env=self.env, log=self.stderr_path)
        return self

    def stop(self):
        processes.stop(self.proc)
        self.x.close()

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # --- debug log ---------------------------------------------------------

    def log(self):
        """The debug log's messages, without their time stamps."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        messages = []
        for line in text.splitlines():
            match = _LINE.match(line)
            messages.append(match.group(2) if match else line)
        return messages

    def wait_log(self, message, timeout=30):
        """Waits for a log line equal to message and returns its index."""
        def index():
            lines = self.log()
            return lines.index(message) + 1 if message in lines else 0
        return wait_until(index, f"debug log line {message!r}", timeout) - 1

    # --- windows -----------------------------------------------------------

    def windows(self):
        return self.x.windows_of(self.proc.pid)

    def visible_titles(self):
        return sorted(w.title for w in self.windows() if w.viewable)

    def wait_window(self, title, viewable=True, timeout=30):
        """The window with this title, once it is (or is no longer) viewable."""
        def find():
            for w in self.windows():
                if w.title == title and w.viewable == viewable:
                    return w
            if not viewable and not any(w.title == title for w in self.windows()):
                return x11.Window(0, title, False)  # never realised counts as hidden
            return None
        state = "shown" if viewable else "hidden"
        return wait_until(find, f"window {title!r} to be {state}", timeout)

    def wait_hidden(self, window, timeout=30):
        return wait_until(lambda: not self.x.window(window.id).viewable,
                          f"window {window.title!r} to be hidden", timeout)

    def wait_active(self, window, timeout=30):
        return wait_until(lambda: self.x.active_window() == window.id,
                          f"window {window.title!r} to be the active window", timeout)

    def close_window(self, window):
        self.x.request_close(window.id)

    def activate(self, window):
        self.x.activate(window.id)
