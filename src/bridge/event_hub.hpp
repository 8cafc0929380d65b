#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"
#include "ports/page_channel.hpp"

namespace velquor::ports {
class PageChannel;
}

namespace velquor::bridge {

// Which listeners an event is for: page events that pages emit to each
// other, the application's own events that the shell raises, or the
// actions of the page's notifications.
enum class Channel { Page, Application, Notification };

// The pages' event listeners, and the delivery of events to them.
//
// A page listens by name and gets a listener id; each delivery is pushed
// into the page's bridge once, naming the ids of that page that listen:
//   {"listeners": [3, 7], "event": "symbol", "payload": ..., "source": "main"}
// A page is named by its window's label, as in PageResources; page_gone()
// drops its listeners.
//
// A page holds at most kMaxListenersPerPage listeners, on all channels
// together, like every other thing a page makes: each costs memory for as
// long as the page lives and time on every delivery of its event, and a
// site needs a few dozen.
//
// Threads: any; one lock guards the table. Pushes are made outside it, on
// the caller's thread (which the channel requires to be the main thread).
class EventHub {
 public:
  using Id = std::uint64_t;

  // The channel may be null (no pages to reach): listening works, delivery
  // reaches nobody.
  static constexpr std::size_t kMaxListenersPerPage = 256;
  static constexpr std::string_view kTooManyListeners = "too many listeners; unlisten some first";

  explicit EventHub(ports::PageChannel* channel, std::size_t max_listeners_per_page = kMaxListenersPerPage)
      : channel_(channel), max_per_page_(max_listeners_per_page) {}

  // Event names: 1 to 128 characters of letters, digits, '-', '_', ':', '/'.
  static bool valid_name(std::string_view event);

  // The new listener's id, or kTooManyListeners when the page holds its
  // bound already.
  std::expected<Id, ports::Error> listen(std::string_view page, Channel channel, std::string_view event);
  // False when the page has no listener with this id.
  bool unlisten(std::string_view page, Id id);
  void page_gone(std::string_view page);

  // Pushes the event to the listening pages: all of them, or only the page
  // of the window `target`. Returns how many pages it was pushed to.
  std::size_t deliver(Channel channel, std::string_view event, const nlohmann::json& payload,
                      std::string_view source, std::optional<std::string_view> target = std::nullopt);

  std::size_t count(std::string_view page) const;

 private:
  struct Listener {
    Channel channel;
    std::string event;
  };

  ports::PageChannel* channel_;
  std::size_t max_per_page_;
  mutable std::mutex mutex_;
  Id next_ = 1;
  std::map<std::string, std::map<Id, Listener>, std::less<>> pages_;
};

}  // namespace velquor::bridge
