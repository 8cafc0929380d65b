#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/notifier.hpp"

namespace velquor::platform::gtk {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), spoken to directly.
//
// The toast is a notification with the "default" action, the plain one has
// none. The service refuses the toast when there is no session bus or no
// server, when the server lacks the "actions" capability, or when a call
// fails. Every call is bounded by a short timeout, so a missing or hung
// server costs a few seconds at most and never blocks start-up (nothing is
// called before the first notification).
//
// Threads: show_plain() and show_toast() may be called from any thread; the
// D-Bus calls are synchronous on the calling thread. Construction and
// destruction on the main thread: the service's signals (ActionInvoked,
// NotificationClosed) are then delivered on the main loop, and a toast's
// click handler runs there, through the main-thread queue.
class DBusNotifier final : public platform::Notifier {
 public:
  DBusNotifier(std::string desktop_entry, MainThreadQueue& main_thread);
  ~DBusNotifier() override;
  DBusNotifier(const DBusNotifier&) = delete;
  DBusNotifier& operator=(const DBusNotifier&) = delete;

  bool show_plain(const PlainNotification& note) override;
  bool show_toast(const Toast& toast, ClickHandler on_click) override;

 private:
  enum class Kind { Plain, Toast };
  // The notification's id, or 0 when the call failed.
  std::uint32_t notify(Kind kind, const std::string& app_name, const std::string& title,
                       const std::string& body);
  bool server_supports_actions();
  void on_action_invoked(std::uint32_t id);
  void on_closed(std::uint32_t id);
  static void on_signal(GDBusConnection*, const char* sender, const char* path, const char* iface,
                        const char* signal, GVariant* parameters, gpointer self);

  std::string desktop_entry_;
  MainThreadQueue& main_thread_;
  GObjectPtr<GDBusConnection> bus_;  // null when no session bus could be reached
  guint action_subscription_ = 0;
  guint closed_subscription_ = 0;

  std::mutex mutex_;
  std::map<std::uint32_t, ClickHandler> click_handlers_;  // toasts still on screen
};

}  // namespace velquor::platform::gtk
