#include "platform/common/notification_queue.hpp"

#include <algorithm>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/exception_barrier.hpp"

namespace velquor::platform {
namespace {

const desktop::NotificationRequest& request_of(const NotificationJob& job) {
  return std::visit([](const auto& kind) -> const desktop::NotificationRequest& { return kind.request; }, job);
}

}  // namespace

NotificationQueue::NotificationQueue(Service& service, NotificationBus bus, Limits limits)
    : service_(service),
      bus_(bus),
      limits_(limits),
      lanes_(limits.waiting_alerts, limits.waiting_page_notes),
      clicks_(limits.click_lifetime, limits.click_handlers) {}

NotificationLane NotificationQueue::lane_of(const NotificationJob& job) {
  return std::holds_alternative<PageNoteJob>(job) ? NotificationLane::Pages : NotificationLane::Alerts;
}

void NotificationQueue::push(NotificationJob job, Clock::time_point now) {
  const NotificationLane lane = lane_of(job);
  if (auto full = lanes_.push(lane, Entry{std::move(job)})) {
    base::diagnose("notification queue full; a notification was dropped");
    refuse(*full);
    return;
  }
  process(now);
}

// Sends what can be sent now: one call at a time in each lane, the alerts'
// lane first, none while the capabilities are being asked for.
void NotificationQueue::process(Clock::time_point now) {
  bool progressed = true;
  while (progressed && !asking_) {
    progressed = false;
    for (NotificationLane lane : NotificationLanes<Entry>::kOrder) {
      if (asking_) return;
      if (call(lane).out || !lanes_.advance(lane)) continue;
      Entry& entry = *lanes_.current(lane);
      const bool toast = std::holds_alternative<ToastJob>(entry.job);
      if (toast && entry.settled) {
        // Its deadline passed before it could be sent.
        take(lane);
        progressed = true;
        continue;
      }
      if (bus_ == NotificationBus::Missing || (toast && capabilities_ && !capabilities_->actions)) {
        // Taken out first: the callbacks may lead to more being queued.
        Entry refused = std::move(*take(lane));
        refuse(refused);
        progressed = true;
        continue;
      }
      if (!capabilities_) {
        asking_ = generation_;
        // The toast's time runs from here: the question is part of its way
        // to the screen.
        if (toast) deadline_ = now + limits_.answer_deadline;
        service_.ask_capabilities();
        return;
      }
      send(lane, entry, *capabilities_, now);
    }
  }
}

void NotificationQueue::send(NotificationLane lane, Entry& entry, const NotificationCapabilities& capabilities,
                             Clock::time_point now) {
  Call& out = call(lane);
  out.out = true;
  out.generation = generation_;
  // A service without the "actions" capability shows a page's notification
  // all the same, without its buttons. (A toast is refused before it gets
  // here.)
  const bool with_actions = !std::holds_alternative<PageNoteJob>(entry.job) || capabilities.actions;
  service_.notify(lane, request_of(entry.job), with_actions, capabilities.body_markup);
  if (std::holds_alternative<ToastJob>(entry.job) && !entry.settled && !deadline_)
    deadline_ = now + limits_.answer_deadline;
}

std::optional<NotificationQueue::Entry> NotificationQueue::take(NotificationLane lane) {
  // An alert's answer deadline goes with it.
  if (lane == NotificationLane::Alerts) deadline_.reset();
  return lanes_.finish(lane);
}

void NotificationQueue::refuse(Entry& entry) {
  if (std::holds_alternative<ToastJob>(entry.job)) settle(entry, ports::ToastOutcome::Refused);
  if (auto* page = std::get_if<PageNoteJob>(&entry.job)) page_shown(*page, std::nullopt);
}

void NotificationQueue::settle(Entry& entry, ports::ToastOutcome outcome) {
  if (entry.settled) return;
  entry.settled = true;
  if (&entry == lanes_.current(NotificationLane::Alerts)) deadline_.reset();
  auto& toast = std::get<ToastJob>(entry.job);
  if (outcome == ports::ToastOutcome::Refused) toast.on_click = nullptr;
  auto handler = std::move(toast.on_outcome);
  if (handler) base::guarded("toast outcome", [&] { handler(outcome); });
}

void NotificationQueue::capabilities_answered(std::optional<NotificationCapabilities> capabilities,
                                              Clock::time_point now) {
  if (!asking_) return;
  const std::uint64_t asked = *std::exchange(asking_, std::nullopt);
  if (asked != generation_) {
    // Answered by an owner that has gone since: ask the new one.
    process(now);
    return;
  }
  if (!capabilities) {
    // No service, or it failed: the waiting notifications go on without
    // capabilities (a toast is refused, the others are still tried), and the
    // next one asks again.
    for (NotificationLane lane : NotificationLanes<Entry>::kOrder) {
      Entry* entry = lanes_.current(lane);
      if (entry == nullptr || call(lane).out) continue;
      if (std::holds_alternative<ToastJob>(entry->job)) {
        Entry refused = std::move(*take(lane));
        refuse(refused);
      } else {
        send(lane, *entry, NotificationCapabilities{}, now);
      }
    }
    process(now);
    return;
  }
  capabilities_ = capabilities;
  process(now);
}

void NotificationQueue::notify_answered(NotificationLane lane, std::optional<std::uint32_t> id,
                                        Clock::time_point now) {
  Call& out = call(lane);
  if (!out.out) return;
  out.out = false;
  // An id of an owner that has gone since means nothing to the present one:
  // it is neither followed nor closed there.
  const bool same_owner = out.generation == generation_;
  // The deadline belonged to this call, which is answered now.
  std::optional<Entry> answered = take(lane);
  if (!answered) {
    process(now);
    return;
  }
  Entry& entry = *answered;
  if (auto* page = std::get_if<PageNoteJob>(&entry.job)) {
    page_shown(*page, same_owner ? id : std::nullopt);
  } else if (auto* toast = std::get_if<ToastJob>(&entry.job)) {
    if (id && entry.settled) {
      // Too late: the alert was shown the fallback way meanwhile.
      if (same_owner) service_.close(*id);
    } else if (id) {
      if (same_owner && toast->on_click) clicks_.add(*id, std::move(toast->on_click), now);
      settle(entry, ports::ToastOutcome::Shown);
    } else {
      settle(entry, ports::ToastOutcome::Refused);
    }
  }
  process(now);
}

void NotificationQueue::time_passed(Clock::time_point now) {
  if (!deadline_ || now < *deadline_) return;
  deadline_.reset();
  Entry* current = lanes_.current(NotificationLane::Alerts);
  if (current == nullptr || !std::holds_alternative<ToastJob>(current->job) || current->settled) return;
  settle(*current, ports::ToastOutcome::Refused);
  // Not sent yet (the capabilities are still being asked for): it never will
  // be. Sent: it stays until the answer comes, to be closed again.
  if (!alert_call_.out) lanes_.finish(NotificationLane::Alerts);
  process(now);
}

void NotificationQueue::owner_changed(std::string_view owner) {
  if (owner == owner_) return;
  owner_ = std::string(owner);
  ++generation_;
  capabilities_.reset();
  // The old owner's notifications went with it, and the new one numbers its
  // own from the start.
  clicks_.forget_all();
  auto notes = std::move(page_notes_);
  page_notes_.clear();
  page_order_.clear();
  for (auto& [id, followed] : notes)
    if (followed.on_closed) base::guarded("page notification closed", [&] { followed.on_closed(); });
}

void NotificationQueue::page_shown(PageNoteJob& job, std::optional<std::uint32_t> id) {
  if (id) {
    if (page_notes_.size() >= limits_.followed_page_notes && !page_order_.empty()) {
      // Let the oldest go: it stays on the screen, unfollowed.
      const std::uint32_t oldest = page_order_.front();
      page_order_.pop_front();
      if (auto it = page_notes_.find(oldest); it != page_notes_.end()) {
        auto closed = std::move(it->second.on_closed);
        page_notes_.erase(it);
        if (closed) base::guarded("page notification closed", [&] { closed(); });
      }
    }
    // An id given again (the service may reuse them) replaces the old note.
    if (page_notes_.contains(*id)) std::erase(page_order_, *id);
    page_notes_[*id] = FollowedNote{std::move(job.on_action), std::move(job.on_closed)};
    page_order_.push_back(*id);
  }
  auto shown = std::move(job.on_shown);
  if (shown) base::guarded("page notification shown", [&] { shown(id); });
}

void NotificationQueue::page_closed(std::uint32_t id) {
  auto it = page_notes_.find(id);
  if (it == page_notes_.end()) return;
  auto closed = std::move(it->second.on_closed);
  page_notes_.erase(it);
  std::erase(page_order_, id);
  if (closed) base::guarded("page notification closed", [&] { closed(); });
}

void NotificationQueue::closed(std::uint32_t id) {
  clicks_.forget(id);
  page_closed(id);
}

NotificationQueue::Invoked NotificationQueue::action_invoked(std::uint32_t id, std::string_view key,
                                                             Clock::time_point now) {
  if (auto page = page_notes_.find(id); page != page_notes_.end()) {
    // Copied: a page's note may be acted on more than once.
    if (page->second.on_action) return PageActionInvoked{page->second.on_action, std::string(key)};
    return std::monostate{};
  }
  // A toast has one action, its click.
  auto handler = clicks_.take(id, now);
  if (handler && *handler) return ToastClicked{std::move(*handler)};
  return std::monostate{};
}

void NotificationQueue::close_page_note(std::uint32_t id) {
  if (bus_ == NotificationBus::Reached) service_.close(id);
}

}  // namespace velquor::platform
