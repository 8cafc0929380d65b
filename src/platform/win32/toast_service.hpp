#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "ports/notifier.hpp"

namespace velquor::platform::win32 {

// One way of putting a toast on the screen.
//
// Threads: the notifier calls show() on its one thread (the main thread);
// the click handler may be run later on any thread.
class ToastService {
 public:
  virtual ~ToastService() = default;
  // Shown once the system took the toast; Refused for every way it can
  // say no, and then the handler is dropped.
  virtual ports::ToastOutcome show(const ports::Toast& toast, ports::Notifier::ClickHandler on_click) = 0;
};

// The system's toast service (Windows.UI.Notifications) reached through
// WinRT activation. combase.dll is loaded at run time and its functions
// looked up, so the program builds without the WinRT SDK and runs on systems
// without the service: there, and wherever activation or any later step
// fails, the toast is Refused.
//
// The sender is the toast's sender_id as application user model id. A
// sender that Windows does not know (no Start-menu shortcut carries the
// id) makes the notifier report no setting, and the toast is Refused rather
// than shown to nobody. A click runs the handler once, on the thread the
// system chooses. The most recent toasts are kept referenced, so that
// their click still reaches the shell however long they stay in the action
// centre; older ones are let go.
//
// Threads: show() on one thread, which this object initialises for WinRT
// (single-threaded apartment) on first use, and which must keep a message
// loop.
class WinRtToastService final : public ToastService {
 public:
  static constexpr std::size_t kKeptToasts = 32;

  WinRtToastService();
  ~WinRtToastService() override;
  WinRtToastService(const WinRtToastService&) = delete;
  WinRtToastService& operator=(const WinRtToastService&) = delete;

  ports::ToastOutcome show(const ports::Toast& toast, ports::Notifier::ClickHandler on_click) override;

  // Why the last toast was refused, for diagnostics and tests ("" after a
  // toast was shown).
  const std::string& last_refusal() const { return last_refusal_; }

 private:
  struct Runtime;
  std::unique_ptr<Runtime> runtime_;
  std::string last_refusal_;
};

}  // namespace velquor::platform::win32
