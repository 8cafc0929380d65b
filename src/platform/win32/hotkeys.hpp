#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/shortcuts.hpp"
#include "platform/win32/message_window.hpp"

namespace velquor::platform::win32 {

// A shortcut as the system registers it: MOD_* flags (MOD_NOREPEAT always
// among them) and a virtual key.
struct HotKeyBinding {
  UINT modifiers = 0;
  UINT virtual_key = 0;
  bool operator==(const HotKeyBinding&) const = default;
};

// The set-1 scan code of a key of the main block named by its W3C code
// ("KeyK" 0x25, "Digit1" 0x02); nullopt for a code this table lacks. Scan
// codes name positions, so the keypad's digits (other scan codes) never
// match.
std::optional<UINT> scan_code_of(std::string_view code);

// The binding of a shortcut in a keyboard layout: the virtual key the
// layout puts at the key's position (MapVirtualKeyEx), so that Control+K is
// the key where K sits on a US keyboard whatever the layout prints on it.
// nullopt when the code is unknown or the layout has no key there.
std::optional<HotKeyBinding> binding_for(const ports::Shortcut& shortcut, HKL layout);

// A readable name for error messages: "Control+Alt+Digit1".
std::string shortcut_name(const ports::Shortcut& shortcut);

// The five global shortcuts, registered with RegisterHotKey on a
// message-only window of their own, without auto-repeat: holding the keys
// gives one press.
//
// The system reports presses only (WM_HOTKEY); releases are not watched,
// because the shell ignores them. A registration refused (most often
// because another program holds the combination) undoes the ones made and
// fails the start with a description naming the shortcut.
//
// Threads: register_all() on the main thread, whose message loop receives
// the presses and calls the handler there. Destroying the object
// unregisters every shortcut.
class GlobalShortcuts {
 public:
  using Handler = std::function<void(const ports::Shortcut&, ports::KeyState)>;

  static std::expected<std::unique_ptr<GlobalShortcuts>, std::string> register_all(
      std::span<const ports::Shortcut> shortcuts, Handler handler, HKL layout = nullptr);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  HWND window() const { return window_->handle(); }
  // The id each shortcut was registered under, in the given order.
  static int hot_key_id(std::size_t index) { return kFirstId + static_cast<int>(index); }

 private:
  static constexpr int kFirstId = 1;
  GlobalShortcuts(std::vector<ports::Shortcut> shortcuts, Handler handler)
      : shortcuts_(std::move(shortcuts)), handler_(std::move(handler)) {}
  std::optional<LRESULT> on_message(UINT message, WPARAM, LPARAM);
  void unregister_all();

  std::vector<ports::Shortcut> shortcuts_;
  Handler handler_;
  std::unique_ptr<MessageWindow> window_;
  std::size_t registered_ = 0;
};

}  // namespace velquor::platform::win32
