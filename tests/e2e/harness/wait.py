"""Waiting on conditions with a deadline.

The suite never asserts on how fast something happens. Every wait polls a
condition until it holds or a generous deadline passes; only the condition is
checked, so a slow machine makes the suite slower, never red.
"""

import os
import time

# One scale for every deadline, so a very slow machine can stretch them all.
SCALE = float(os.environ.get("VELQUOR_E2E_TIMEOUT_SCALE", "1"))
DEFAULT_TIMEOUT = 30.0


class WaitTimeout(AssertionError):
    """A condition did not hold before its deadline.

    It derives from AssertionError so that unittest reports it as a failure of
    the behaviour under test rather than as an error of the harness.
    """


def wait_until(condition, what, timeout=DEFAULT_TIMEOUT, interval=0.1):
    """Polls condition() until it returns a truthy value and returns that value.

    `what` names the awaited state in the failure message, which also carries
    the last falsy value or exception seen, because that is usually the clue.
    """
    deadline = time.monotonic() + timeout * SCALE
    last = None
    while True:
        try:
            value = condition()
            if value:
                return value
            last = value
        except Exception as exc:  # the condition may race with start-up
            last = exc
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out waiting for {what} (last seen: {last!r})")
        time.sleep(interval)
