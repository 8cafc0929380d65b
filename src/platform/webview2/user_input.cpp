#include "platform/webview2/user_input.hpp"

namespace velquor::platform::webview2 {
namespace {

bool is_button_down(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_POINTERDOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_user_press(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return true;
    case WM_PARENTNOTIFY:
      // A press on a child window (the view's) is told to its parent with
      // the press's message in the low word.
      return is_button_down(LOWORD(wparam));
    default:
      return is_button_down(message);
  }
}

}  // namespace velquor::platform::webview2
