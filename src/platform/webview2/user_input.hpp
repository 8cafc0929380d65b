#pragma once

#include <windows.h>

#include <chrono>

namespace velquor::platform::webview2 {

// Whether a message that reaches a top-level window is a press of the user's
// own: a key, or a mouse button on the window or (WM_PARENTNOTIFY) on the
// view's window inside it. Moves, wheel turns and releases are not presses.
bool is_user_press(UINT message, WPARAM wparam);

// When the user last pressed something in one window. A download started
// within five seconds of it counts as started by the user, as on the other
// desktops.
//
// Threads: main thread only.
class RecentInput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::seconds(5);

  void note(Clock::time_point now = Clock::now()) { last_ = now; }
  bool recent(Clock::time_point now = Clock::now()) const {
    return last_ != Clock::time_point{} && now - last_ <= kWindow;
  }

 private:
  Clock::time_point last_{};
};

}  // namespace velquor::platform::webview2
