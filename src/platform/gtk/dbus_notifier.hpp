#pragma once

#include <memory>
#include <string>

#include "platform/gtk/main_thread.hpp"
#include "ports/notifier.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::platform::gtk {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), spoken to directly and
// only asynchronously: no call here ever waits for the service.
//
// The toast is a notification with the "default" action, the plain one has
// none. The shell's own notifications and the pages' ones go out in two
// lanes (NotificationLanes), each one at a time, in the order they were
// handed over: a lane's next Notify is sent once the service has answered its
// one before (or left the bus), so a hung service holds at most one call per
// lane and everything else waits here, bounded. Pages can neither delay the
// alerts beyond the one page notification with the service nor fill the
// alerts' queue. The service's capabilities are asked for once and
// asked again when its name changes owner.
//
// A toast is refused when there is no session bus or no service, when the
// service lacks the "actions" capability, when it answers with an error, or
// when it has not answered within a few seconds of the toast being sent.
// A toast whose answer comes after that deadline has already gone the
// fallback way, so it is closed again at once (CloseNotification) and the
// alert is not shown twice.
//
// Bodies are escaped for services that advertise "body-markup". Click
// handlers are dropped when their notification is closed, when the service's
// owner changes, and in any case ten minutes after the toast's own timeout.
//
// Pages' notifications go through their own lane: their own buttons as
// actions, an urgency hint, no timeout of ours.
// Their ids, invoked actions and closings go back to the page operations;
// at most kMaxPageNotes are followed at once, the oldest let go first.
//
// Threads: show_plain() and show_toast() may be called from any thread; they
// post to the main-thread queue and return. Everything else, outcomes and
// click handlers included, runs on the main loop. The page notifier's calls
// are made on the main thread. Construction and destruction on the main
// thread.
class DBusNotifier final : public ports::Notifier, public ports::PageNotifier {
 public:
  DBusNotifier(std::string desktop_entry, MainThreadQueue& main_thread);
  ~DBusNotifier() override;
  DBusNotifier(const DBusNotifier&) = delete;
  DBusNotifier& operator=(const DBusNotifier&) = delete;

  void show_plain(const ports::PlainNotification& note) override;
  void show_toast(const ports::Toast& toast, ClickHandler on_click, OutcomeHandler on_outcome) override;

  void show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action, Closed on_closed) override;
  void close_page_note(std::uint32_t id) override;

 private:
  struct State;
  MainThreadQueue& main_thread_;
  // Shared with GLib callbacks through weak pointers: a reply or signal that
  // comes in after destruction finds nothing.
  std::shared_ptr<State> state_;
};

}  // namespace velquor::platform::gtk
