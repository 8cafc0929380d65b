#!/usr/bin/python3
"""The running part of the package test, inside a prepared Debian root.

Run in a private network namespace (loopback only), as root, after the
package has been installed into ROOT:

  /usr/bin/python3 tests/package/run_in_root.py --root ROOT --port 18765

It serves the e2e fixture site on loopback (outside the root; the namespace
is shared), starts Xvfb and a session bus inside the root, starts the
installed `velquor` there as an ordinary user, waits for the dashboard,
then runs `gio open velquor://quote/AAPL` there and checks that the link
reaches the running shell through the installed desktop entry: the page
receives openSym('AAPL') and the debug log has the later launch's line.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from harness.site import Site  # noqa: E402
from harness.wait import wait_until  # noqa: E402

USER = "tester"
DISPLAY = ":77"
RUNTIME = "/tmp/runtime-tester"
TMP = "/tmp/velquor-tmp"
BUS = f"unix:path={RUNTIME}/bus"
LINK = "velquor://quote/AAPL"

USER_ENV = {
    "HOME": f"/home/{USER}",
    "USER": USER,
    "LOGNAME": USER,
    "PATH": "/usr/local/bin:/usr/bin:/bin",
    "LANG": "C.UTF-8",
    "DISPLAY": DISPLAY,
    "DBUS_SESSION_BUS_ADDRESS": BUS,
    "XDG_RUNTIME_DIR": RUNTIME,
    "TMPDIR": TMP,
    "GDK_BACKEND": "x11",
    # No accessibility bus or settings daemon in the root; Xvfb has no GPU.
    "NO_AT_BRIDGE": "1",
    "GSETTINGS_BACKEND": "memory",
    "LIBGL_ALWAYS_SOFTWARE": "1",
}


class Root:
    def __init__(self, path, logs):
        self.path = path
        self.logs = logs
        self.procs = []

    def host_path(self, path):
        return os.path.join(self.path, path.lstrip("/"))

    def command(self, argv, user=False):
        if user:
            env = [f"{k}={v}" for k, v in USER_ENV.items()]
            argv = ["runuser", "-u", USER, "--", "env", "-i", *env, *argv]
        return ["chroot", self.path, *argv]

    def run(self, argv, user=False, timeout=60):
        return subprocess.run(self.command(argv, user), capture_output=True, text=True,
                              timeout=timeout)

    def spawn(self, name, argv, user=False):
        log = open(os.path.join(self.logs, f"{name}.log"), "wb")
        proc = subprocess.Popen(self.command(argv, user), stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()


def step(text):
    print(f"-- {text}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=18765)
    parser.add_argument("--logs", required=True)
    args = parser.parse_args()

    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    site = Site(args.port).start()
    root = Root(args.root, args.logs)
    try:
        for path, mode in ((RUNTIME, "700"), (TMP, "700")):
            check(root.run(["install", "-d", "-o", USER, "-g", USER, "-m", mode, path]))

        step("Xvfb and a session bus inside the root")
        root.spawn("xvfb", ["Xvfb", DISPLAY, "-nolisten", "tcp", "-screen", "0", "1280x800x24"])
        wait_until(lambda: os.path.exists(root.host_path(f"/tmp/.X11-unix/X{DISPLAY[1:]}")),
                   "Xvfb's socket")
        root.spawn("dbus", ["dbus-daemon", "--session", "--nofork", f"--address={BUS}"], user=True)
        wait_until(lambda: os.path.exists(root.host_path(f"{RUNTIME}/bus")), "the session bus")

        step("the installed velquor, as the user")
        shell = root.spawn("velquor", ["velquor"], user=True)
        dashboard = site.wait_page(f"{site.origin}/dashboard?desktop=1", timeout=180)
        print(f"   dashboard loaded: {dashboard.location} (page API: {dashboard.has_api})")

        handler = root.run(["gio", "mime", "x-scheme-handler/velquor"], user=True)
        print("   " + handler.stdout.strip().replace("\n", "\n   "))

        step(f"gio open {LINK}")
        opened = root.run(["gio", "open", LINK], user=True, timeout=120)
        check(opened)
        call = site.wait_call("openSym", ["AAPL"], timeout=120)
        print(f"   the dashboard received openSym('AAPL') (record {call['seq']})")
        log_path = root.host_path(f"{TMP}/velquor-debug.log")
        wait_until(lambda: "second launch: 1 velquor links" in open(log_path).read(),
                   "the later launch's line in the debug log")
        print("   debug log: second launch: 1 velquor links")
        if shell.poll() is not None:
            raise SystemExit(f"velquor ended with status {shell.returncode}")
        print("package run: OK", flush=True)
    finally:
        root.stop_all()
        site.stop()


def check(result):
    if result.returncode != 0:
        raise SystemExit(f"{result.args!r} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


if __name__ == "__main__":
    main()
