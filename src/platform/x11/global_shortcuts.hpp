#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "ports/global_shortcuts.hpp"

namespace velquor::platform::x11 {

// System-wide keyboard shortcuts as passive key grabs on the X root window.
//
// Keys are physical keys: each shortcut's code ("KeyK", "Digit1") is looked up
// by its XKB key name in the server's keymap, so keypad digits never match.
// Every shortcut is grabbed with its exact modifier set, also with Caps Lock,
// Num Lock and both on; any other modifier set (Control+Shift+K) is neither
// grabbed nor reported. A key held down reports one press, however long the
// keyboard auto-repeats, and one release when it goes up. When the grab, the
// focus or the keymap changes while a key is held, the key's release may
// never come: the key counts as released then (and is reported so), so that
// its shortcut's next press acts.
//
// The grabs use a connection of their own to $DISPLAY, serviced by the GLib
// default main context. Keycodes are looked up once, in grab(); a keymap
// loaded later is not followed. Losing the X server ends the process, as
// Xlib does by default (the toolkit's own connection is lost then as well).
//
// Threads: grab(), the destructor and the handler run on the main thread. The
// handler is called with a copy of a shortcut given to grab(), which compares
// equal to it; the text its code views must outlive this object (string
// literals such as those of desktop::kShortcuts do). The handler must not
// destroy this object; an exception it throws is logged and dropped.
class GlobalShortcuts {
 public:
  using Handler = std::function<void(const ports::Shortcut&, ports::KeyState)>;

  // Grabs every shortcut, or none. Fails with a one-line description when
  // there is no X display, when a code has no key on this keyboard, or when
  // another client already holds a grab on a combination (BadAccess); that
  // error names the combination, e.g. "Control+Alt+Digit2". Any failure here
  // is meant as a fatal start-up error.
  static std::expected<std::unique_ptr<GlobalShortcuts>, std::string> grab(
      std::span<const ports::Shortcut> shortcuts, Handler handler);
  ~GlobalShortcuts();  // releases every grab and closes the connection
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

 private:
  struct Impl;
  explicit GlobalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::platform::x11
