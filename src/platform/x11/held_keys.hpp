#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace velquor::platform::x11 {

// The shortcut keys that are down, so that a key held down reports exactly one
// press (auto-repeat sends more) and its release reports the shortcut that
// was pressed, whatever modifiers are still down by then.
class HeldKeys {
 public:
  // True for the first press of a key that is not already held.
  bool press(KeyCode key, std::size_t shortcut);
  // The shortcut the key was pressed as, if it was held; it is held no more.
  std::optional<std::size_t> release(KeyCode key);
  // Lets go of every held key, for when their releases may never come: the
  // shortcuts they were pressed as, in the order they were pressed.
  std::vector<std::size_t> forget_all();

 private:
  struct Held {
    KeyCode key;
    std::size_t shortcut;
  };
  std::vector<Held> held_;
};

}  // namespace velquor::platform::x11
