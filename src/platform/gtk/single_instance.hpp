#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

// One running shell per user session, through GApplication on the session
// bus. The first launch owns the application id; a later launch hands its
// argument list and working directory to the owner and ends.
//
// The shell serves only while it holds the id: a later launch finds it by
// that name on the bus, and its tray icon and notifications go out on the
// same connection. When the bus goes away under a running shell (the session
// ends, the bus daemon stops, or the daemon drops the connection), the shell
// would otherwise run on unreachable, and the next launch would start a
// second one. So losing the connection is fatal: the bus-lost handler runs
// once, and ends the shell.
//
// Threads: main thread. The second-launch and bus-lost handlers run on the
// main thread, from the default main context.
class SingleInstance {
 public:
  // `activation_token` is the token the later launch was started with
  // (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11), which
  // lets the running shell bring its window forward; empty without one.
  using SecondLaunchHandler = std::function<void(std::vector<std::string> argv, std::string cwd,
                                                 std::string activation_token)>;
  using BusLostHandler = std::function<void()>;

  // How long a later launch waits for the running shell, in all, before it
  // gives up.
  static constexpr unsigned kForwardTimeoutSeconds = 10;

  struct Primary {
    std::unique_ptr<SingleInstance> instance;
  };
  struct Forwarded {
    int status;  // the exit status for the later launch
  };

  // Registers the id. For a later launch, forwards the arguments, waits for
  // the running shell to take them and returns Forwarded; nothing else of
  // the application has been made by then. Fails with a description when
  // the session bus cannot be reached. A running shell that does not answer
  // within kForwardTimeoutSeconds (registering and forwarding together) ends
  // the later launch: one line on standard error, exit status 1. The first
  // launch's `on_bus_lost` runs when its connection to the bus closes.
  static std::expected<std::variant<Primary, Forwarded>, std::string> start(
      const std::string& app_id, std::span<const std::string> launch_args,
      SecondLaunchHandler handler, BusLostHandler on_bus_lost);

  ~SingleInstance() = default;

  // The session bus the application id is held on; the tray is exported on
  // the same connection.
  GDBusConnection* connection() const { return g_application_get_dbus_connection(app_.get()); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(GObjectPtr<GApplication> app, SecondLaunchHandler handler, BusLostHandler on_bus_lost);

  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                             gpointer self);
  static void on_closed(GDBusConnection* connection, gboolean remote_peer_vanished, GError* error,
                        gpointer self);

  GObjectPtr<GApplication> app_;
  SecondLaunchHandler handler_;
  BusLostHandler on_bus_lost_;
  SignalConnection command_line_;
  SignalConnection closed_;
};

}  // namespace velquor::platform::gtk
