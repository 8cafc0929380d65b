#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ports/global_shortcuts.hpp"

namespace velquor::platform::freedesktop {

// One shortcut as the portal binds it: the combination the handler is told
// about, the stable id it is bound under and the text the desktop shows.
using PortalShortcut = ports::ShortcutBinding;

// System-wide shortcuts on Wayland, through the desktop's GlobalShortcuts
// portal (org.freedesktop.portal.GlobalShortcuts at
// /org/freedesktop/portal/desktop on the session bus).
//
// start() opens one portal session (CreateSession) and binds every shortcut
// in it (BindShortcuts) with its id, its description and its combination as
// the preferred trigger; the desktop, or its user, picks the actual keys.
// Each step's answer comes as the Response signal of a Request object, to
// which this subscribes before the call, at the path the portal will use.
// An Activated signal of the session is a press: the handler gets the
// shortcut with the activation token the portal sent along, if any. A
// Deactivated signal is a release and is passed on as one.
//
// Shortcuts that cannot be had are not an error: `unavailable` is called
// once with a one-line reason naming what is missing, when there is no
// portal (or one without this interface), when the desktop refuses the
// session, or when it does not bind some or all of the shortcuts (those
// named). The shortcuts that were bound keep working.
//
// Every call is asynchronous; nothing here waits for the portal. The
// session is closed when this object goes.
//
// Threads: main thread (the GLib default main context). The callbacks run
// there; they must not destroy this object, and must not throw.
class PortalShortcuts {
 public:
  using Handler = std::function<void(const ports::Shortcut& shortcut, ports::KeyState state,
                                     std::string_view activation_token)>;
  using Unavailable = std::function<void(const std::string& reason)>;

  // `connection` is the session bus. The shortcuts' text must outlive this
  // object (string literals such as those of desktop::kShortcutBindings do).
  static std::unique_ptr<PortalShortcuts> start(GDBusConnection* connection,
                                                std::span<const PortalShortcut> shortcuts,
                                                Handler handler, Unavailable unavailable);
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;

  // Whether the desktop has bound `shortcut` (by its id): false until the
  // portal answered, and for shortcuts the user declined.
  bool holds(const ports::Shortcut& shortcut) const;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

 private:
  struct State;
  explicit PortalShortcuts(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velquor::platform::freedesktop
