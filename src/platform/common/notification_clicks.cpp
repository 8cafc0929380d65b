/*
 * Remembers what to run when a toast is clicked, by notification id. Both add and take first drop
 * the handlers that have outlived their time, so no timer is needed.
 */
#include "platform/common/notification_clicks.hpp"

#include <algorithm>

namespace velquor::platform {

void NotificationClicks::drop_expired(Clock::time_point now) {
  std::erase_if(handlers_, [&](const auto& item) { return now - item.second.added >= lifetime_; });
}

void NotificationClicks::add(std::uint32_t id, Handler handler, Clock::time_point now) {
  drop_expired(now);
  // A service may hand out an id again (after it restarted, say): the new
  // toast replaces the old one.
  handlers_.erase(id);
  // The constructor raises a capacity of 0 to 1, so this loop ends at the latest with an empty map
  // and there is room for the new handler.
  while (handlers_.size() >= capacity_) {
    auto oldest = std::min_element(handlers_.begin(), handlers_.end(), [](const auto& a, const auto& b) {
      return a.second.added < b.second.added;
    });
    handlers_.erase(oldest);
  }
  handlers_.emplace(id, Entry{std::move(handler), now});
}

std::optional<NotificationClicks::Handler> NotificationClicks::take(std::uint32_t id,
                                                                    Clock::time_point now) {
  drop_expired(now);
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the entry that held it.
  Handler handler = std::move(it->second.handler);
  handlers_.erase(it);
  return handler;
}

}  // namespace velquor::platform
