"""A Wayland desktop for the shell: weston on a private X server.

weston's headless backend has no input devices, so nothing there can take
the keyboard focus. Its X11 backend instead shows the compositor's output in
one X window, and every pointer and key event that window receives reaches
the Wayland clients, so xdotool on that X server gives the shell real input
through a real compositor. The X server is one of its own, without a window
manager, so the output window sits at the origin and covers the screen, and
the X11 tests' display never sees it. It also stands in for XWayland: the
shell in a Wayland session finds DISPLAY set and must leave X alone.

One compositor serves the whole run; it is started by the first test that
needs it. Each shell reaches it through a link to its socket in the shell's
own runtime directory, which is where the engine's sandbox looks for the
socket named by WAYLAND_DISPLAY.
"""

import atexit
import os
import shutil
import subprocess
import tempfile

from . import processes
from .wait import wait_until

WIDTH, HEIGHT = 1600, 1000
SOCKET = "wayland-0"


class Compositor:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vq-wl-", dir="/tmp")
        os.chmod(self.root, 0o700)
        self.runtime_dir = os.path.join(self.root, "rt")
        os.makedirs(self.runtime_dir, mode=0o700)
        self.display_name = None
        self._xvfb = None
        self._weston = None
        self.log_path = os.path.join(self.root, "weston.log")

    @property
    def socket_path(self):
        return os.path.join(self.runtime_dir, SOCKET)

    def start(self):
        read_fd, write_fd = os.pipe()
        self._xvfb = processes.spawn(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-nolisten", "tcp", "-noreset"],
            log=os.path.join(self.root, "xvfb.log"), pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb for the compositor did not report a display number")
        self.display_name = f":{number}"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "DISPLAY": self.display_name, "XDG_RUNTIME_DIR": self.runtime_dir,
               "HOME": self.root}
        self._weston = processes.spawn(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--no-config",
             f"--socket={SOCKET}", f"--width={WIDTH}", f"--height={HEIGHT}", "--idle-time=0"],
            env=env, log=self.log_path)
        # The socket comes first, the desktop shell's client a moment later;
        # a window mapped before the shell client is there is not placed.
        wait_until(lambda: os.path.exists(self.socket_path), "weston's socket", 60)
        wait_until(lambda: "weston-desktop-shell" in self._log(), "weston's desktop shell", 60)
        return self

    def _log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def alive(self):
        return self._weston is not None and self._weston.poll() is None

    def link_socket(self, runtime_dir):
        """Makes the compositor's socket reachable as WAYLAND_DISPLAY in runtime_dir."""
        target = os.path.join(runtime_dir, SOCKET)
        if not os.path.exists(target):
            os.link(self.socket_path, target)
        return SOCKET

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display_name),
                       check=True, timeout=30, stdout=subprocess.DEVNULL)

    def click(self, x, y):
        """A real pointer click at (x, y) of the compositor's output.

        weston's pointer does not always start where the X server's is: a
        press once landed at the output's origin, on its panel's launcher,
        after the X pointer had been moved to the spot. So the pointer goes
        to the far corner and back to the origin first, where weston's is
        pinned whichever way it follows the X pointer, and from there to
        the spot.
        """
        self.xdotool("mousemove", "--sync", str(WIDTH - 1), str(HEIGHT - 1),
                     "mousemove", "--sync", "0", "0",
                     "mousemove", "--sync", str(x), str(y), "sleep", "0.1", "click", "1")

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display_name, "-window", "root", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30, check=False)

    def stop(self):
        processes.stop(self._weston)
        processes.stop(self._xvfb)
        shutil.rmtree(self.root, ignore_errors=True)


_compositor = None


def compositor():
    """The run's compositor, started on first use."""
    global _compositor
    if _compositor is None:
        _compositor = Compositor().start()
        atexit.register(_compositor.stop)
    return _compositor
