#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/lifeline.hpp"
#include "platform/glib/main_loop_queue.hpp"
#include "ports/notifier.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::platform::freedesktop {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), spoken to directly over
// GDBus and only asynchronously: no call here ever waits for the service.
//
// The toast is a notification with the "default" action, the plain one has
// none, a page's notification has its own buttons as actions, an urgency
// hint and no timeout of ours; bodies are escaped for services that
// advertise "body-markup". Which notification goes next, the toast's answer
// deadline, what a late answer leads to, and how long clicks and page
// notifications are followed are the NotificationQueue's decisions
// (platform/common/notification_queue.hpp); this file only carries them
// between the queue and the bus. The service's owner is watched: a
// restarted or replaced service may differ in what it can do, and its ids
// start afresh.
//
// A click on a toast runs its handler on the main loop through `run_click`,
// with the activation token the service sent for that click (empty when
// none), so that the toolkit can let a window it raises take the focus.
// A page's actions run on the main loop, outside the bus's dispatch.
//
// Threads: show_plain() and show_toast() may be called from any thread; they
// post to the main loop and return. Everything else, outcomes and click
// handlers included, runs on the main loop. The page notifier's calls are
// made on the main thread. Construction and destruction on the main thread;
// the main loop queue outlives the notifier.
class DBusNotifier final : public ports::Notifier, public ports::PageNotifier {
 public:
  using RunClick = std::function<void(std::string activation_token, const ClickHandler& handler)>;

  DBusNotifier(std::string desktop_entry, MainLoopQueue& main_loop, RunClick run_click);
  ~DBusNotifier() override;
  DBusNotifier(const DBusNotifier&) = delete;
  DBusNotifier& operator=(const DBusNotifier&) = delete;

  void show_plain(const ports::PlainNotification& note) override;
  void show_toast(const ports::Toast& toast, ClickHandler on_click, OutcomeHandler on_outcome) override;

  void show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action, Closed on_closed) override;
  void close_page_note(std::uint32_t id) override;

 private:
  class State;
  std::unique_ptr<State> state_;
  MainLoopQueue& main_loop_;
  // Made once, on the main thread: posts from other threads copy it.
  base::Lifeline<State>::Watch watch_;
  const std::string desktop_entry_;
};

}  // namespace velquor::platform::freedesktop
