#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace velquor::platform {

// The click handlers of toasts still on the screen, by the id the
// notification service gave them.
//
// A service tells when a notification is closed, but one that never does
// must not make this grow without end: a handler is forgotten `lifetime`
// after it was added (well past the toast's own timeout, so a toast the user
// still sees keeps working), and at most `capacity` are kept, the oldest
// going first. Time is passed in, so tests need no clock.
//
// Threads: not synchronised; the owner keeps it on one thread.
class NotificationClicks {
 public:
  using Clock = std::chrono::steady_clock;
  using Handler = std::function<void()>;

  NotificationClicks(Clock::duration lifetime, std::size_t capacity)
      : lifetime_(lifetime), capacity_(capacity == 0 ? 1 : capacity) {}

  void add(std::uint32_t id, Handler handler, Clock::time_point now);
  // Takes the handler out: a toast is clicked once.
  std::optional<Handler> take(std::uint32_t id, Clock::time_point now);
  void forget(std::uint32_t id) { handlers_.erase(id); }
  void forget_all() { handlers_.clear(); }
  std::size_t size() const { return handlers_.size(); }

 private:
  struct Entry {
    Handler handler;
    Clock::time_point added;
  };
  void drop_expired(Clock::time_point now);

  Clock::duration lifetime_;
  std::size_t capacity_;
  std::map<std::uint32_t, Entry> handlers_;
};

}  // namespace velquor::platform
