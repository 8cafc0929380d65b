/*
 * Sorts one notification-area callback into the pair TrayIcon acts on: an optional event for the
 * icon handler and a flag that opens the menu. It is a plain lookup without state, so the same
 * event number gives the same answer whatever came before.
 */
#include "platform/win32/tray_events.hpp"

#include <shellapi.h>

namespace velquor::platform::win32 {

TrayCallback interpret_tray_callback(UINT event) {
  using ports::ButtonState;
  using ports::MouseButton;
  using ports::TrayEventKind;
  auto click = [](MouseButton button, ButtonState state) {
    return ports::TrayIconEvent{TrayEventKind::Click, button, state};
  };
  switch (event) {
    case WM_LBUTTONDOWN: return {click(MouseButton::Left, ButtonState::Pressed), false};
    // Fills both parts, so on_message() runs the icon handler first and opens the menu after it.
    case WM_LBUTTONUP: return {click(MouseButton::Left, ButtonState::Released), true};
    case WM_RBUTTONDOWN: return {click(MouseButton::Right, ButtonState::Pressed), false};
    case WM_RBUTTONUP: return {click(MouseButton::Right, ButtonState::Released), false};
    case WM_MBUTTONDOWN: return {click(MouseButton::Middle, ButtonState::Pressed), false};
    case WM_MBUTTONUP: return {click(MouseButton::Middle, ButtonState::Released), false};
    case WM_LBUTTONDBLCLK:
      return {ports::TrayIconEvent{TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Pressed}, false};
    case WM_RBUTTONDBLCLK:
      return {ports::TrayIconEvent{TrayEventKind::DoubleClick, MouseButton::Right, ButtonState::Pressed}, false};
    // Moving, entering and leaving involve no button; Left and Released only fill the fields here
    // and say nothing of the mouse's real state.
    case WM_MOUSEMOVE:
      return {ports::TrayIconEvent{TrayEventKind::Move, MouseButton::Left, ButtonState::Released}, false};
    case NIN_POPUPOPEN:
      return {ports::TrayIconEvent{TrayEventKind::Enter, MouseButton::Left, ButtonState::Released}, false};
    case NIN_POPUPCLOSE:
      return {ports::TrayIconEvent{TrayEventKind::Leave, MouseButton::Left, ButtonState::Released}, false};
    // No event for the icon handler, only the menu.
    case WM_CONTEXTMENU:
    case NIN_KEYSELECT: return {std::nullopt, true};
    default: return {};  // NIN_SELECT and the balloon's own events
  }
}

}  // namespace velquor::platform::win32
