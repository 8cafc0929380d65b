/*
 * Keeps the held keys in press order, at most one entry per keycode, each with the shortcut index
 * it was first pressed as.
 */
#include "platform/x11/held_keys.hpp"

#include <algorithm>

namespace velquor::platform::x11 {

bool HeldKeys::press(KeyCode key, std::size_t shortcut) {
  const bool already = std::ranges::any_of(held_, [&](const Held& h) { return h.key == key; });
  // A repeat changes nothing, even when it comes with another shortcut index: release() still
  // returns the first.
  if (already) return false;
  held_.push_back({key, shortcut});
  return true;
}

std::optional<std::size_t> HeldKeys::release(KeyCode key) {
  const auto found = std::ranges::find_if(held_, [&](const Held& h) { return h.key == key; });
  if (found == held_.end()) return std::nullopt;
  const std::size_t shortcut = found->shortcut;
  held_.erase(found);
  return shortcut;
}

std::vector<std::size_t> HeldKeys::forget_all() {
  std::vector<std::size_t> shortcuts;
  for (const Held& h : held_) shortcuts.push_back(h.shortcut);
  held_.clear();
  return shortcuts;
}

}  // namespace velquor::platform::x11
