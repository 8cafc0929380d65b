#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/toast_xml.hpp"
#include "ports/notifier.hpp"

namespace velquor::platform::win32 {

// Why the system took a page's toast off the screen (its dismissal reasons,
// and a failure after it was shown).
enum class ToastDismissal { UserCanceled, ApplicationHidden, TimedOut, Failed };

// Where the system's news of a page's toast goes. Both may run on any
// thread, any number of times, for as long as the service follows the
// toast; they must only hand the news on.
struct PageToastHandlers {
  // The toast or one of its buttons was clicked; the activation's
  // arguments as the system gives them.
  std::function<void(std::string arguments)> on_activated;
  std::function<void(ToastDismissal)> on_dismissed;
};

// One way of putting a toast on the screen.
//
// Threads: the notifiers call show(), show_page(), hide_page() and
// forget_page() on their one thread (the main thread); the click handler
// and the page toast's handlers may be run later on any thread.
class ToastService {
 public:
  virtual ~ToastService() = default;
  // Shown once the system took the toast; Refused for every way it can
  // say no, and then the handler is dropped.
  virtual ports::ToastOutcome show(const ports::Toast& toast, ports::Notifier::ClickHandler on_click) = 0;

  // A page's toast under the caller's `id` (unused among the toasts the
  // service follows). Shown: the service follows it, its handlers are
  // kept, until forget_page(id). Refused: nothing is kept.
  virtual ports::ToastOutcome show_page(std::uint32_t id, const PageToast& toast, PageToastHandlers handlers) = 0;
  // Takes a followed toast off the screen; unknown ids are ignored.
  virtual void hide_page(std::uint32_t id) = 0;
  // Stops following the toast: its handlers are let go and it stays where
  // it is. Unknown ids are ignored.
  virtual void forget_page(std::uint32_t id) = 0;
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
// A page's toast is kept referenced until forget_page(), with handlers for
// its Activated, Dismissed and Failed events (agile: the system calls them
// on its own threads); forget_page() unregisters them.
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
  ports::ToastOutcome show_page(std::uint32_t id, const PageToast& toast, PageToastHandlers handlers) override;
  void hide_page(std::uint32_t id) override;
  void forget_page(std::uint32_t id) override;

  // Why the last toast was refused, for diagnostics and tests ("" after a
  // toast was shown).
  const std::string& last_refusal() const { return last_refusal_; }

 private:
  struct Runtime;
  struct Prepared;
  struct PageEntry;
  // The runtime, the notifier for `sender_id` and a notification made of
  // `xml`, or false with last_refusal() saying why.
  bool prepare(const std::string& sender_id, const std::string& xml, Prepared& prepared);

  std::unique_ptr<Runtime> runtime_;
  std::map<std::uint32_t, std::unique_ptr<PageEntry>> pages_;
  std::string last_refusal_;
};

}  // namespace velquor::platform::win32
