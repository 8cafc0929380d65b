#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32/message_window.hpp"
#include "platform/win32/toast_service.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::platform::win32 {

// Pages' notifications as toasts of a ToastService.
//
// A note becomes a toast with the page's title and body, one button per
// action other than "default" (the first kMaxToastButtons of them), and
// "default" as the click on the toast itself; a click on a toast whose page
// gave no "default" reports no action. Ids are the notifier's own, counted
// from 1. The toast's activation arguments are the notifier's (see
// page_toast_xml), read back against the note's own actions: what a page
// wrote can never name another note's action, and arguments that are not
// ours are ignored.
//
// What is reported, and when:
// - `on_shown` once, with the id, or nothing when the service refused the
//   toast or too many notes were waiting.
// - `on_action(key)` for a click on the toast or a button, then `on_closed`:
//   the system takes a clicked toast away.
// - `on_closed` once when the toast leaves the screen: the user dismissed
//   it, it timed out, the system reports that it failed, or
//   close_page_note() hid it (reported at once, not on the system's word),
//   or when `followed` later notes have let it go. A toast that timed out
//   may wait in the action centre, but the system sends a running program
//   no events from there, so the note is over for its page.
//
// Every call, and every piece of news from the service (on whatever thread
// it comes), is queued and carried out on the thread that created the
// notifier, from its message loop, by a message-only window of its own; so
// callbacks never run inside show_page_note() or close_page_note(), and
// what a callback asks for waits for its turn.
//
// Threads: the creating (main) thread for every call and callback; the
// service's handlers may post from any thread. Destroy it on the main
// thread, before the service; what is queued then is dropped unreported,
// and the service stops following its toasts.
class Win32PageNotifier final : public ports::PageNotifier {
 public:
  struct Limits {
    // Notes handed over and not yet shown, all pages together; each page
    // is bounded before it gets here (desktop::PageNotifications).
    std::size_t waiting = 64;
    // Shown notes whose actions and closing are followed; the oldest is let
    // go beyond this.
    std::size_t followed = 512;
  };

  static std::expected<std::unique_ptr<Win32PageNotifier>, std::string> create(ToastService& toasts,
                                                                               std::string sender_id,
                                                                               Limits limits);
  static std::expected<std::unique_ptr<Win32PageNotifier>, std::string> create(ToastService& toasts,
                                                                               std::string sender_id) {
    return create(toasts, std::move(sender_id), Limits{});
  }
  ~Win32PageNotifier() override;
  Win32PageNotifier(const Win32PageNotifier&) = delete;
  Win32PageNotifier& operator=(const Win32PageNotifier&) = delete;

  void show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action, Closed on_closed) override;
  void close_page_note(std::uint32_t id) override;

  // The window that carries the queue's wake-ups, for tests.
  HWND window() const { return window_->handle(); }

 private:
  struct ShowRequest {
    ports::PageNote note;
    Shown on_shown;
    Action on_action;
    Closed on_closed;
    bool refused = false;  // over the waiting bound: only on_shown is kept
  };
  struct CloseRequest {
    std::uint32_t id;
  };
  using Request = std::variant<ShowRequest, CloseRequest>;

  // News from the service's handlers, from any thread.
  struct Activated {
    std::string arguments;
  };
  using News = std::variant<Activated, ToastDismissal>;
  struct Inbox;

  struct Followed {
    Action on_action;
    Closed on_closed;
    std::vector<std::string> button_keys;
    bool has_default = false;
  };

  Win32PageNotifier(ToastService& toasts, std::string sender_id, Limits limits);
  void request(Request request);
  void drain();
  void show(ShowRequest& request);
  void close(std::uint32_t id);
  void receive(std::uint32_t id, News news);
  std::uint32_t next_id();
  // Stops following the note and reports it closed.
  void closed(std::uint32_t id);

  ToastService& toasts_;
  const std::string sender_id_;
  const Limits limits_;
  std::deque<Request> requests_;
  std::size_t waiting_shows_ = 0;
  std::map<std::uint32_t, Followed> followed_;
  std::deque<std::uint32_t> order_;
  std::uint32_t last_id_ = 0;
  std::shared_ptr<Inbox> inbox_;
  std::unique_ptr<MessageWindow> window_;
};

}  // namespace velquor::platform::win32
