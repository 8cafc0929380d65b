#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/message_window.hpp"
#include "ports/timers.hpp"

namespace velquor::platform::win32 {

// One-shot timers on the main thread's message loop: each is a system timer
// of a message-only window of its own (SetTimer), stopped when it fires or
// is cancelled. A delay beyond the system's longest timer (about 24.8 days)
// is cut to it.
//
// Threads: made, used and destroyed on the main thread, whose message loop
// runs the tasks. Destroying it cancels every timer still waiting.
class Win32Timers final : public ports::Timers {
 public:
  // The error is the system's error code.
  static std::expected<std::unique_ptr<Win32Timers>, DWORD> create();
  ~Win32Timers() override;

  TimerId start(std::uint64_t delay_ms, std::function<void()> task) override;
  void cancel(TimerId id) override;

 private:
  Win32Timers() = default;
  void fire(TimerId id);

  std::unique_ptr<MessageWindow> window_;
  TimerId last_ = 0;
  std::map<TimerId, std::function<void()>> tasks_;
};

}  // namespace velquor::platform::win32
