#include "platform/win32/menu_display.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/exception_barrier.hpp"

namespace velquor::platform::win32 {
namespace {

// Whether the window is on screen: shown, and not minimised.
bool shown(HWND window) { return window != nullptr && IsWindow(window) && IsWindowVisible(window) && !IsIconic(window); }

// Whether the window is the one the user works in: the foreground window.
bool focused(HWND window) { return GetForegroundWindow() == window; }

// A bar's command arrives as the low word of WM_COMMAND's wparam, so every
// row's id must fit in it.
bool ids_fit_a_word(const TrayMenu& menu) {
  return menu.items.empty() || tray_command_id(menu.items.size() - 1) <= 0xffff;
}

}  // namespace

Win32MenuDisplay::Win32MenuDisplay(Hooks hooks) : hooks_(std::move(hooks)) {}

Win32MenuDisplay::~Win32MenuDisplay() {
  lifeline_.end();
  for (Bar& bar : bars_) drop(bar);
}

UINT Win32MenuDisplay::track_at_pointer(HMENU menu, HWND window) {
  POINT at{};
  GetCursorPos(&at);
  // With TPM_RETURNCMD the result is the chosen command, not a BOOL.
  return static_cast<UINT>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, window,
      nullptr));
}

void Win32MenuDisplay::report(ports::Handle item) {
  hooks_.post([watch = lifeline_.watch(), item] {
    Win32MenuDisplay* self = watch.get();
    if (self != nullptr && self->hooks_.on_activate)
      base::guarded("menu item", [&] { self->hooks_.on_activate(item); });
  });
}

ports::PopupResult Win32MenuDisplay::popup(std::string_view window_label, const ports::MenuSnapshot& menu) {
  HWND window = hooks_.window_of ? hooks_.window_of(window_label) : nullptr;
  // A pop-up takes the pointer and the keyboard until it closes: from a
  // hidden window (in the tray) or one in the background it would take them
  // from whatever the user is doing, and a page calling it in a loop would
  // lock the user out. So only the window the user is working in gets one,
  // right after a press of theirs there.
  if (!shown(window)) return ports::PopupResult::WindowNotShown;
  if (!focused(window)) return ports::PopupResult::NotFocused;
  if (!hooks_.recent_input || !hooks_.recent_input(window_label)) return ports::PopupResult::NoUserGesture;
  auto built = build_tray_menu(menu);
  if (!built) {
    base::diagnose("a page's menu cannot be drawn");
    return ports::PopupResult::WindowNotShown;
  }
  // The job owns the menu: a later pop-up or a bar never pulls it from
  // under the tracking.
  auto owned = std::make_shared<TrayMenu>(std::move(*built));
  hooks_.post([watch = lifeline_.watch(), window, owned] {
    Win32MenuDisplay* self = watch.get();
    // The window may have gone or lost the user since the page asked.
    if (self == nullptr || !shown(window) || !focused(window)) return;
    const UINT command = self->hooks_.track(owned->menu.get(), window);
    // The menu's loop ran other jobs meanwhile; this display may be gone.
    self = watch.get();
    if (self == nullptr) return;
    if (const auto item = owned->item_for_command(command)) self->report(*item);
  });
  return ports::PopupResult::Shown;
}

void Win32MenuDisplay::drop(Bar& bar) {
  if (!IsWindow(bar.window)) {
    // Destroying a window destroys its menu with it.
    (void)bar.menu.menu.release();
    return;
  }
  if (GetMenu(bar.window) == bar.menu.menu.get()) SetMenu(bar.window, nullptr);
  bar.menu.menu.reset();
}

void Win32MenuDisplay::show_bar(std::string_view window_label, const ports::MenuSnapshot* menu) {
  std::optional<Bar> old;
  if (const auto found = std::ranges::find(bars_, window_label, &Bar::label); found != bars_.end()) {
    old = std::move(*found);
    bars_.erase(found);
  }
  HWND window = hooks_.window_of ? hooks_.window_of(window_label) : nullptr;
  std::optional<TrayMenu> built;
  if (menu != nullptr && window != nullptr) {
    if (auto drawn = build_tray_menu(*menu, MenuForm::Bar); drawn && ids_fit_a_word(*drawn))
      built = std::move(*drawn);
    else
      base::diagnose("a page's menu bar cannot be drawn");
  }
  // The new bar replaces the old one in one step, then the old one goes.
  if (built && SetMenu(window, built->menu.get())) {
    bars_.push_back(Bar{std::string(window_label), window, std::move(*built)});
  }
  if (old) drop(*old);
}

bool Win32MenuDisplay::on_command(HWND window, WPARAM wparam, LPARAM lparam) {
  // A menu's command has no control and a zero high word (an accelerator's
  // has 1).
  if (lparam != 0 || HIWORD(wparam) != 0) return false;
  const auto bar = std::ranges::find(bars_, window, &Bar::window);
  if (bar == bars_.end()) return false;
  const auto item = bar->menu.item_for_command(LOWORD(wparam));
  if (!item) return false;
  report(*item);
  return true;
}

}  // namespace velquor::platform::win32
