"""On X11 the activation token of a request reaches the window it brings forward.

A request that brings main forward may come with the token the desktop gave
it: a notification server's ActivationToken before the click, a later
launch's DESKTOP_STARTUP_ID, a tray host's ProvideXdgActivationToken. On X11
the token is a startup notification id, which the shell sets on the window
it presents (_NET_STARTUP_ID), so the window manager knows which request the
window answers. The property makes the token's road visible; on Wayland the
same road ends at the compositor's xdg-activation instead.
"""

import unittest

from gi.repository import GLib

from harness import desktop
from harness.site import Answer
from harness.wait import wait_until
from test_desktop_integration import DesktopCase

NULL = Answer(ok=True, value=None)


class ActivationTokensOnX11(DesktopCase):
    def startup_id(self):
        value = self.shell.x._prop(self.shell.x._d.create_resource_object(
            "window", self.main_window.id), "_NET_STARTUP_ID",
            self.shell.x._atom("UTF8_STRING"))
        return value.decode() if isinstance(value, bytes) else value

    def wait_startup_id(self, token):
        wait_until(lambda: self.startup_id() == token, f"_NET_STARTUP_ID {token!r} on main")

    def test_each_request_hands_its_token_to_main(self):
        # A later launch started with a startup id.
        self.close_main()
        result = desktop.later_launch(self.env.binary, self.shell.env,
                                      extra_env={"DESKTOP_STARTUP_ID": "launch-token-1"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.wait_main_in_front()
        self.wait_startup_id("launch-token-1")

        # A click on the tray item after the host provided a token.
        self.close_main()
        self.bus.call(self.registration.sender, "/StatusNotifierItem",
                      "org.kde.StatusNotifierItem", "ProvideXdgActivationToken",
                      GLib.Variant("(s)", ("tray-token-2",)))
        self.tray.activate()
        self.wait_main_in_front()
        self.wait_startup_id("tray-token-2")

        # A click on an alert, with the server's token sent just before.
        self.assertEqual(self.main.invoke("mx_toast", title="T", body="B", url="/scanner"), NULL)
        alert = wait_until(lambda: next((n for n in self.notify.notifications()
                                         if n.summary == "T"), None), "the alert")
        self.close_main()
        self.notify.emit("ActivationToken", "us", [GLib.Variant("u", alert.id),
                                                   GLib.Variant("s", "alert-token-3")])
        self.notify.click(alert)
        self.wait_main_in_front()
        self.wait_startup_id("alert-token-3")


if __name__ == "__main__":
    unittest.main()
