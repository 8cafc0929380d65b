/*
 * Turns shortcuts named by key position into system hot keys and passes their presses to one
 * handler. Each code becomes a scan code, then a virtual key of the layout, registered on a
 * message-only window under an id made from its index; WM_HOTKEY brings that id back and the index
 * is recovered from it. The count of successful registrations bounds both the undoing and the ids
 * accepted.
 */
#include "platform/win32/hotkeys.hpp"

#include <array>
#include "platform/win32/describe.hpp"
#include <utility>

namespace velquor::platform::win32 {
namespace {

// Set-1 scan codes of the main block's letter and digit rows. Only the
// codes the shell binds, and their neighbours for completeness of the row.
constexpr std::array<std::pair<std::string_view, UINT>, 14> kScanCodes{{
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"KeyH", 0x23},   {"KeyJ", 0x24},   {"KeyK", 0x25},   {"KeyL", 0x26},
}};

// Translates flag by flag, so the port's bit values need not match the system's: Control and Alt
// give MOD_NOREPEAT | MOD_CONTROL | MOD_ALT.
UINT system_modifiers(ports::Modifiers modifiers) {
  using ports::Modifier;
  UINT flags = MOD_NOREPEAT;
  auto has = [&](Modifier m) { return (modifiers.bits & static_cast<std::uint8_t>(m)) != 0; };
  if (has(Modifier::Control)) flags |= MOD_CONTROL;
  if (has(Modifier::Alt)) flags |= MOD_ALT;
  if (has(Modifier::Shift)) flags |= MOD_SHIFT;
  if (has(Modifier::Super)) flags |= MOD_WIN;
  return flags;
}

}  // namespace

// The match is exact. A shortcut on a key outside the table needs a row there first, or
// register_all fails for it.
std::optional<UINT> scan_code_of(std::string_view code) {
  for (const auto& [name, scan] : kScanCodes)
    if (name == code) return scan;
  return std::nullopt;
}

std::optional<HotKeyBinding> binding_for(const ports::Shortcut& shortcut, HKL layout) {
  const auto scan = scan_code_of(shortcut.code);
  if (!scan) return std::nullopt;
  // On a US layout, scan code 0x25 gives the virtual key 'K' (0x4B). Zero means the layout has no
  // translation.
  const UINT virtual_key = ::MapVirtualKeyExW(*scan, MAPVK_VSC_TO_VK, layout);
  if (virtual_key == 0) return std::nullopt;
  return HotKeyBinding{system_modifiers(shortcut.modifiers), virtual_key};
}

// The modifiers come in a fixed order, each with its own plus sign, so a shortcut without
// modifiers is just its code.
std::string shortcut_name(const ports::Shortcut& shortcut) {
  using ports::Modifier;
  std::string name;
  auto add = [&](Modifier m, std::string_view text) {
    if (shortcut.modifiers.bits & static_cast<std::uint8_t>(m)) name.append(text).append("+");
  };
  add(Modifier::Control, "Control");
  add(Modifier::Alt, "Alt");
  add(Modifier::Shift, "Shift");
  add(Modifier::Super, "Super");
  return name.append(shortcut.code);
}

std::expected<std::unique_ptr<GlobalShortcuts>, std::string> GlobalShortcuts::register_all(
    std::span<const ports::Shortcut> shortcuts, Handler handler, HKL layout) {
  // Zero asks for the calling thread's layout. The bindings are worked out from it once, during
  // this call.
  if (!layout) layout = ::GetKeyboardLayout(0);
  std::unique_ptr<GlobalShortcuts> self(new GlobalShortcuts(
      std::vector<ports::Shortcut>(shortcuts.begin(), shortcuts.end()), std::move(handler)));
  // The window's callback keeps this pointer. It stays valid when the unique_ptr is moved to the
  // caller, since the object itself stays where it is on the heap.
  GlobalShortcuts* raw = self.get();
  auto window = MessageWindow::create(
      L"velquor.hotkeys", MessageWindow::Kind::MessageOnly,
      [raw](UINT message, WPARAM wparam, LPARAM lparam) { return raw->on_message(message, wparam, lparam); });
  if (!window)
    return std::unexpected(describe("cannot create the window for global shortcuts (error {})",
                                       static_cast<unsigned long>(window.error())));
  // Must come before the loop, because window() dereferences window_.
  self->window_ = std::move(*window);

  for (std::size_t i = 0; i < self->shortcuts_.size(); ++i) {
    const auto& shortcut = self->shortcuts_[i];
    const auto binding = binding_for(shortcut, layout);
    if (!binding)
      return std::unexpected(describe("the keyboard layout has no key for the global shortcut {}",
                                         shortcut_name(shortcut)));
    if (!::RegisterHotKey(self->window(), hot_key_id(i), binding->modifiers, binding->virtual_key)) {
      // Read at once, before building the message can make a system call that overwrites it.
      const DWORD error = ::GetLastError();
      // The destructor unregisters the ones made so far.
      if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
        return std::unexpected(describe(
            "the global shortcut {} is already registered by another program",
            shortcut_name(shortcut)));
      return std::unexpected(describe("cannot register the global shortcut {} (error {})",
                                         shortcut_name(shortcut), static_cast<unsigned long>(error)));
    }
    // Updated on each pass so that a failure part way is undone exactly: if index 2 is refused,
    // the value is 2 and ids 1 and 2 are unregistered.
    self->registered_ = i + 1;
  }
  return self;
}

// The body runs before the members are destroyed, so the window still exists while its hot keys
// are released.
GlobalShortcuts::~GlobalShortcuts() { unregister_all(); }

void GlobalShortcuts::unregister_all() {
  // There is no window when its creation failed, and then nothing was registered either.
  if (!window_) return;
  for (std::size_t i = 0; i < registered_; ++i) ::UnregisterHotKey(window(), hot_key_id(i));
  registered_ = 0;
}

std::optional<LRESULT> GlobalShortcuts::on_message(UINT message, WPARAM wparam, LPARAM) {
  if (message != WM_HOTKEY) return std::nullopt;
  // Ids below zero are the system's own (IDHOT_SNAPDESKTOP and the like).
  const auto id = static_cast<int>(wparam);
  // With five shortcuts registered, ids 1 to 5 pass and id 1 selects index 0. Other ids are
  // swallowed without reaching the handler.
  if (id < kFirstId || static_cast<std::size_t>(id - kFirstId) >= registered_) return 0;
  if (handler_) handler_(shortcuts_[static_cast<std::size_t>(id - kFirstId)], ports::KeyState::Pressed);
  return 0;
}

}  // namespace velquor::platform::win32
