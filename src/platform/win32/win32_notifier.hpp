#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "ports/notifier.hpp"
#include "platform/win32/message_window.hpp"
#include "platform/win32/toast_service.hpp"

namespace velquor::platform::win32 {

class TrayIcon;

// The desktop notifications of Windows: toasts through a ToastService, and
// plain notifications as the tray icon's balloon.
//
// Every call is queued and carried out on the thread that created the
// notifier (the main thread), in the order the calls were made, by a
// message-only window of its own; so a toast's outcome, reported there, and
// the plain notification a refused toast leads to keep the order of the
// alerts. A plain notification before the tray icon exists, or after it was
// detached, is dropped, which the contract allows (its failure is not
// reported).
//
// Threads: show_plain() and show_toast() from any thread, never waiting;
// attach_tray() on the main thread; outcomes are reported on the main
// thread, from its message loop. Destroy it on the main thread; what is
// still queued then is dropped unreported.
class Win32Notifier final : public ports::Notifier {
 public:
  static std::expected<std::unique_ptr<Win32Notifier>, std::string> create(ToastService& toasts);
  ~Win32Notifier() override;

  void show_plain(const ports::PlainNotification& note) override;
  void show_toast(const ports::Toast& toast, ClickHandler on_click, OutcomeHandler on_outcome) override;

  // The icon whose balloon shows plain notifications; nullptr detaches it.
  void attach_tray(TrayIcon* tray);

 private:
  struct ToastJob {
    ports::Toast toast;
    ClickHandler on_click;
    OutcomeHandler on_outcome;
  };
  using Job = std::variant<ports::PlainNotification, ToastJob>;

  explicit Win32Notifier(ToastService& toasts) : toasts_(toasts) {}
  void enqueue(Job job);
  void drain();

  ToastService& toasts_;
  TrayIcon* tray_ = nullptr;  // main thread only
  std::mutex mutex_;
  std::deque<Job> jobs_;
  std::unique_ptr<MessageWindow> window_;
};

}  // namespace velquor::platform::win32
