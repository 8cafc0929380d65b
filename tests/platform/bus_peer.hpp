#pragma once

// Another client of the test's session bus: a private connection that plays
// the tray host and the status notifier watcher, and calls methods the way a
// host does, asynchronously, while the main context keeps serving the item.

#include <gio/gio.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace velquor::testing {

class BusPeer {
 public:
  // A new connection of its own to the session bus; aborts the test run if
  // there is no bus (the test is started without dbus-run-session).
  BusPeer();
  ~BusPeer();  // closes the connection, which releases any name it owns
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  GDBusConnection* connection() const { return connection_; }

  // Calls a method and waits for its reply; the error is the D-Bus error text.
  std::expected<GVariant*, std::string> call(const std::string& destination,
                                             const std::string& path,
                                             const std::string& interface,
                                             const std::string& method, GVariant* parameters);
  // Properties.Get, unwrapped from its variant.
  std::expected<GVariant*, std::string> property(const std::string& destination,
                                                 const std::string& path,
                                                 const std::string& interface,
                                                 const std::string& name);

  // Plays org.kde.StatusNotifierWatcher: owns the name and records the
  // argument of each RegisterStatusNotifierItem call. Waits until the name is
  // owned.
  void become_watcher();
  const std::vector<std::string>& registrations() const { return registrations_; }

 private:
  static void on_watcher_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, GDBusMethodInvocation*, gpointer);

  GDBusConnection* connection_ = nullptr;
  guint watcher_object_ = 0;
  GDBusNodeInfo* watcher_info_ = nullptr;
  std::vector<std::string> registrations_;
};

}  // namespace velquor::testing
