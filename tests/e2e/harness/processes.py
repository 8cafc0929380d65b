"""Starting and stopping the helper processes of a test run.

Every process is started in a session of its own, so stopping it can signal
its whole process group (the shell's web and network processes included) by
the group id we got at spawn time, and nothing else on the machine.
"""

import os
import signal
import subprocess


def spawn(argv, log, env=None, pass_fds=(), stdout=None):
    """Starts argv with stderr (and stdout unless given) appended to log."""
    log_file = open(log, "ab")
    proc = subprocess.Popen(
        argv, env=env, stdin=subprocess.DEVNULL,
        stdout=stdout if stdout is not None else log_file, stderr=log_file,
        pass_fds=pass_fds, start_new_session=True)
    proc.log_file = log_file
    return proc


def stop(proc, grace=5.0):
    """Ends a process we spawned and its group, politely first."""
    if proc is None:
        return
    if proc.poll() is None:
        _signal_group(proc, signal.SIGTERM)
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            _signal_group(proc, signal.SIGKILL)
            proc.wait(timeout=grace)
    # The group may outlive its leader (a web process finishing up).
    _signal_group(proc, signal.SIGKILL)
    log_file = getattr(proc, "log_file", None)
    if log_file:
        log_file.close()


def _signal_group(proc, sig):
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass
