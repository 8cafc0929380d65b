#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace velquor::platform {

// Which of the shell's notifications a job is: the shell's own (alerts, their
// plain fallbacks, the close notice) or one a page asked for.
enum class NotificationLane { Alerts, Pages };

// The order in which notifications go to the notification service.
//
// Each lane has its own queue and its own call to the service: at most one
// notification per lane is with the service at a time (`current`), the rest
// wait in that lane, in the order they came. The lanes never wait for each
// other, so however many notifications pages ask for, an alert waits behind
// at most the one page notification the service is working on, and a full
// page lane refuses page notifications only. When both lanes are free, the
// alerts' lane is served first.
//
// The jobs are the caller's (the platform's request and its callbacks); this
// only decides which one goes next, so tests drive it without a bus.
// Threads: not synchronised; the owner keeps it on one thread.
template <class Job>
class NotificationLanes {
 public:
  NotificationLanes(std::size_t alert_capacity, std::size_t page_capacity)
      : capacity_{alert_capacity == 0 ? 1 : alert_capacity, page_capacity == 0 ? 1 : page_capacity} {}

  // Queues a job in its lane. A full lane hands the job back, unqueued, for
  // the caller to refuse.
  std::optional<Job> push(NotificationLane lane, Job job) {
    auto& queue = lanes_[index(lane)].waiting;
    if (queue.size() >= capacity_[index(lane)]) return std::optional<Job>(std::move(job));
    queue.push_back(std::move(job));
    return std::nullopt;
  }

  // The job of `lane` being sent, or null when the lane has none.
  Job* current(NotificationLane lane) {
    auto& slot = lanes_[index(lane)].current;
    return slot ? &*slot : nullptr;
  }

  // Moves the next waiting job of `lane` into its current slot, unless one
  // is there already; false when the lane has nothing to send.
  bool advance(NotificationLane lane) {
    Lane& l = lanes_[index(lane)];
    if (l.current) return true;
    if (l.waiting.empty()) return false;
    l.current.emplace(std::move(l.waiting.front()));
    l.waiting.pop_front();
    return true;
  }

  // Takes the current job out of its lane: it has been answered or given up.
  std::optional<Job> finish(NotificationLane lane) {
    auto& slot = lanes_[index(lane)].current;
    std::optional<Job> done = std::move(slot);
    slot.reset();
    return done;
  }

  std::size_t waiting(NotificationLane lane) const { return lanes_[index(lane)].waiting.size(); }

  // The lanes in the order they are served.
  static constexpr std::array<NotificationLane, 2> kOrder{NotificationLane::Alerts, NotificationLane::Pages};

 private:
  struct Lane {
    std::deque<Job> waiting;
    std::optional<Job> current;
  };
  static constexpr std::size_t index(NotificationLane lane) { return lane == NotificationLane::Alerts ? 0 : 1; }

  std::array<std::size_t, 2> capacity_;
  std::array<Lane, 2> lanes_;
};

}  // namespace velquor::platform
