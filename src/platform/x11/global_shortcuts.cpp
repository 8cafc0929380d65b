#include "platform/x11/global_shortcuts.hpp"

#include <X11/XKBlib.h>

#include <cstdlib>
#include <vector>

#include "platform/x11/held_keys.hpp"
#include "platform/x11/modifier_masks.hpp"
#include "platform/x11/physical_keys.hpp"
#include "platform/x11/x_error_trap.hpp"
#include "platform/x11/x_event_source.hpp"
#include "platform/x11/x_handles.hpp"

namespace velquor::platform::x11 {

namespace {

// One shortcut as the server sees it.
struct Binding {
  ports::Shortcut shortcut;
  KeyCode key = 0;
  unsigned mask = 0;
};

std::string grab_error(const Binding& binding, int code) {
  const std::string name = describe(binding.shortcut);
  if (code == BadAccess) {
    return "the global shortcut " + name + " is already taken by another program";
  }
  return "cannot grab the global shortcut " + name + " (X error " + std::to_string(code) + ")";
}

}  // namespace

struct GlobalShortcuts::Impl {
  DisplayPtr display;
  Window root = 0;
  ModifierBits bits;
  std::vector<Binding> bindings;
  Handler handler;
  HeldKeys held;
  bool detectable_repeat = false;
  // Declared last: the source goes before anything it calls into.
  std::unique_ptr<XEventSource> source;

  std::expected<void, std::string> grab_all() {
    XErrorTrap trap(display.get());
    for (const Binding& binding : bindings) {
      for (unsigned locks : lock_variants(bits)) {
        XGrabKey(display.get(), binding.key, binding.mask | locks, root, False, GrabModeAsync,
                 GrabModeAsync);
      }
      // Collected per shortcut, so the error names the one that failed.
      if (const int code = trap.sync_and_take(); code != Success) {
        return std::unexpected(grab_error(binding, code));
      }
    }
    return {};
  }

  void ungrab_all() {
    XErrorTrap trap(display.get());
    for (const Binding& binding : bindings) {
      for (unsigned locks : lock_variants(bits)) {
        XUngrabKey(display.get(), binding.key, binding.mask | locks, root);
      }
    }
    trap.sync_and_take();
  }

  // Without detectable auto-repeat the server sends each repeat as a release
  // immediately followed by a press with the same time; such a release is
  // not the key going up.
  bool is_repeat_release(const XKeyEvent& release) {
    if (detectable_repeat || XEventsQueued(display.get(), QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display.get(), &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time;
  }

  void on_event(const XEvent& event) {
    if (event.type == KeyPress) {
      const unsigned modifiers = deciding_modifiers(event.xkey.state, bits);
      for (std::size_t i = 0; i < bindings.size(); ++i) {
        const Binding& b = bindings[i];
        if (b.key != event.xkey.keycode || b.mask != modifiers) continue;
        if (held.press(b.key, i) && handler) handler(b.shortcut, ports::KeyState::Pressed);
        return;
      }
    } else if (event.type == KeyRelease) {
      if (is_repeat_release(event.xkey)) return;
      const auto index = held.release(static_cast<KeyCode>(event.xkey.keycode));
      if (index && handler) {
        handler(bindings[*index].shortcut, ports::KeyState::Released);
      }
    } else if (event.type == FocusIn || event.type == FocusOut) {
      // The root window sees a focus change when one of the grabs starts
      // (before its key press) or ends (after its release), and when the
      // focus moves to or from the root itself. With a key held, such a
      // change means the grab ended or moved without that key's release,
      // which may then never come to this client.
      forget_held();
    } else if (event.type == MappingNotify) {
      // A new keymap (or keyboard) changes what the held key codes mean.
      XMappingEvent mapping = event.xmapping;
      XRefreshKeyboardMapping(&mapping);
      forget_held();
    }
  }

  // A key that stayed "held" would swallow its shortcut's next press, so the
  // held keys are let go, each reported as released.
  void forget_held() {
    for (const std::size_t index : held.forget_all()) {
      if (handler) handler(bindings[index].shortcut, ports::KeyState::Released);
    }
  }
};

std::expected<std::unique_ptr<GlobalShortcuts>, std::string> GlobalShortcuts::grab(
    std::span<const ports::Shortcut> shortcuts, Handler handler) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return std::unexpected("no X display for global shortcuts (DISPLAY is not set)");
  }
  auto impl = std::make_unique<Impl>();
  impl->display.reset(XOpenDisplay(name));
  if (!impl->display) {
    return std::unexpected("cannot open the X display " + std::string(name) +
                           " for global shortcuts");
  }
  Display* display = impl->display.get();
  int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) {
    return std::unexpected("the X display has no XKB extension");
  }
  impl->root = DefaultRootWindow(display);
  impl->bits = modifier_bits(display);
  impl->handler = std::move(handler);

  for (const ports::Shortcut& shortcut : shortcuts) {
    const auto key_name = xkb_key_name(shortcut.code);
    if (!key_name) {
      return std::unexpected("the global shortcut " + describe(shortcut) +
                             " uses a key this shell does not know");
    }
    auto key = keycode_for_key_name(display, *key_name);
    if (!key) {
      return std::unexpected("the global shortcut " + describe(shortcut) +
                             " has no key: " + key.error());
    }
    impl->bindings.push_back({shortcut, *key, x_mask(shortcut.modifiers, impl->bits)});
  }

  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  impl->detectable_repeat = supported == True;

  // The focus changes of the root window tell when a grab ends without its
  // key's release (see on_event). Core MappingNotify comes to every client.
  XSelectInput(display, impl->root, FocusChangeMask);

  // On failure the connection closes with `impl`, which drops the grabs that
  // did succeed.
  if (auto grabbed = impl->grab_all(); !grabbed) return std::unexpected(grabbed.error());

  impl->source = std::make_unique<XEventSource>(
      display, [impl = impl.get()](const XEvent& event) { impl->on_event(event); });
  return std::unique_ptr<GlobalShortcuts>(new GlobalShortcuts(std::move(impl)));
}

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GlobalShortcuts::~GlobalShortcuts() {
  if (!impl_) return;
  impl_->source.reset();
  impl_->ungrab_all();
}

}  // namespace velquor::platform::x11
