"""A private X display with a window manager.

Xvfb picks a free display number itself (-displayfd), so parallel runs and a
developer's own X server never collide. Openbox manages the windows, because
the shell's behaviour (present, close requests, the active window) is only
meaningful with a window manager in between.
"""

import os
import subprocess

from . import processes
from .wait import wait_until


class Display:
    def __init__(self, workdir, size="1600x1000"):
        # size: the screen, WIDTHxHEIGHT (the benchmarks use a desktop's
        # 1920x1080).
        self.workdir = workdir
        self.size = size
        self.name = None
        self._xvfb = None
        self._wm = None

    def start(self):
        read_fd, write_fd = os.pipe()
        self._xvfb = processes.spawn(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.size}x24",
             "-nolisten", "tcp", "-noreset"],
            log=os.path.join(self.workdir, "xvfb.log"), pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not report a display number; see xvfb.log")
        self.name = f":{number}"

        env = dict(os.environ, DISPLAY=self.name)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self._wm = processes.spawn(["openbox", "--sm-disable"], env=env,
                                   log=os.path.join(self.workdir, "openbox.log"))
        from . import x11
        screen = x11.Screen(self.name)
        try:
            wait_until(screen.wm_ready, "openbox to manage the display")
        finally:
            screen.close()
        return self

    def screenshot(self, path):
        """Saves the whole screen; used when a test fails."""
        subprocess.run(["import", "-display", self.name, "-window", "root", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30, check=False)

    def stop(self):
        processes.stop(self._wm)
        processes.stop(self._xvfb)
