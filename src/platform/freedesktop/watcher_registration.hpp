#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velquor::platform::freedesktop {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Keeps an exported item registered with the StatusNotifierWatcher.
//
// Each time the watcher's name gains an owner (at start if it already has
// one, and again whenever a watcher restarts) the item is registered under
// the connection's unique bus name. With no watcher on the bus nothing
// happens until one appears. A refused or failed registration is reported
// with one diagnostic line only: the item stays exported, and the next watcher that
// appears is asked again.
//
// Threads: made, destroyed and called back on the thread whose default main
// context was current at start() (the main thread). No callback runs, and no
// pending reply is looked at, once this object is gone.
class WatcherRegistration {
 public:
  // `service` is what the watcher is told: empty for the connection's
  // unique name (the item at /StatusNotifierItem), or the object path of a
  // further item on the same connection.
  static std::unique_ptr<WatcherRegistration> start(GDBusConnection* connection,
                                                    std::string service = {});
  ~WatcherRegistration();
  WatcherRegistration(const WatcherRegistration&) = delete;
  WatcherRegistration& operator=(const WatcherRegistration&) = delete;

 private:
  struct Impl;
  explicit WatcherRegistration(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::platform::freedesktop
