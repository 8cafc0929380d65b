/*
 * Carries notifications from any thread to the one that owns the window, through a locked queue
 * and a posted wake message. The window's callback runs drain(), which takes the jobs one by one
 * and hands them to the tray's balloon or the toast service. The toast's outcome is reported
 * before the next job is taken, which keeps the order.
 */
#include "platform/win32/win32_notifier.hpp"

#include "platform/win32/describe.hpp"

#include "platform/win32/tray_icon.hpp"

namespace velquor::platform::win32 {
namespace {

constexpr UINT kWakeMessage = WM_APP + 2;

}  // namespace

std::expected<std::unique_ptr<Win32Notifier>, std::string> Win32Notifier::create(ToastService& toasts) {
  std::unique_ptr<Win32Notifier> self(new Win32Notifier(toasts));
  Win32Notifier* raw = self.get();
  auto window = MessageWindow::create(
      L"velquor.notifier", MessageWindow::Kind::MessageOnly,
      [raw](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != kWakeMessage) return std::nullopt;
        raw->drain();
        return 0;
      });
  if (!window)
    return std::unexpected(describe("cannot create the notifier's window (error {})",
                                       static_cast<unsigned long>(window.error())));
  self->window_ = std::move(*window);
  return self;
}

// Members go in reverse order, so the window, whose callback holds a raw pointer to this object,
// goes before the queue and its mutex.
Win32Notifier::~Win32Notifier() = default;

void Win32Notifier::show_plain(const ports::PlainNotification& note) { enqueue(note); }

void Win32Notifier::show_toast(const ports::Toast& toast, ClickHandler on_click, OutcomeHandler on_outcome) {
  enqueue(ToastJob{toast, std::move(on_click), std::move(on_outcome)});
}

void Win32Notifier::attach_tray(TrayIcon* tray) { tray_ = tray; }

void Win32Notifier::enqueue(Job job) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    // If the queue is not empty, an earlier wake or a running drain() will still reach this job.
    wake = jobs_.empty();
    jobs_.push_back(std::move(job));
  }
  // One wake per batch: drain() empties the queue, jobs queued while it
  // runs included.
  if (wake) ::PostMessageW(window_->handle(), kWakeMessage, 0, 0);
}

void Win32Notifier::drain() {
  for (;;) {
    Job job;
    {
      // The lock covers only the taking of a job. A handler run below may therefore queue another
      // notification without blocking on itself.
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (auto* plain = std::get_if<ports::PlainNotification>(&job)) {
      if (tray_) tray_->show_balloon(plain->title, plain->body);
    } else {
      auto& toast = std::get<ToastJob>(job);
      const ports::ToastOutcome outcome = toasts_.show(toast.toast, std::move(toast.on_click));
      if (toast.on_outcome) toast.on_outcome(outcome);
    }
  }
}

}  // namespace velquor::platform::win32
