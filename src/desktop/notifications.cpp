/*
 * Numbers, checks, schedules and shows pages' notifications, and leads the service's later answers
 * back to the right record. A request passes admit() and the bounds, then accept() either shows it
 * through show_now() or parks it as pending until its timer does so. show_now() records the
 * notification as active before calling the notifier, whose callbacks then store the server's
 * number, report an action or erase the record. Those callbacks hold numbers instead of pointers
 * and look the record up afresh, since it may have been replaced or released meanwhile.
 */
#include "desktop/notifications.hpp"

#include "desktop/failure.hpp"
#include "ports/timers.hpp"

namespace velquor::desktop {

// A notification handed to the notifier. The serial tells it from an earlier or later one under
// the same number; without a server_id there is nothing yet that could be closed.
struct PageNotifications::Live {
  Notification note;
  std::uint64_t serial = 0;
  std::optional<std::uint32_t> server_id;  // once the service answered
};

// What is kept for one document. Notification numbers and serials start again at 1 in each new
// record, so only the document number separates equal ones of successive documents.
struct PageNotifications::Page {
  std::map<std::string, NotificationChannel, std::less<>> channels;
  std::map<std::string, NotificationActionType, std::less<>> types;
  struct Pending {
    Notification note;
    ports::Timers::TimerId timer = 0;
  };
  std::map<std::int64_t, Pending> pending;
  std::map<std::int64_t, Live> active;
  std::int64_t next_id = 1;
  std::uint64_t next_serial = 1;
  std::uint64_t document = 0;
};

namespace {

constexpr std::int64_t kMaxId = 2147483647;
constexpr std::string_view kTooManyWaiting =
    "too many notifications waiting for the desktop; try again later";
constexpr std::string_view kTooManyScheduled = "too many scheduled notifications; cancel some first";

}  // namespace

PageNotifications::PageNotifications(ports::PageNotifier& notifier, ports::Timers& timers,
                                     NotificationActionSink actions, std::string app_name,
                                     NotificationLimits limits)
    : notifier_(notifier), timers_(timers), actions_(std::move(actions)), app_name_(std::move(app_name)),
      limits_(limits) {}

PageNotifications::~PageNotifications() {
  for (auto& [id, page] : pages_)
    for (auto& [n, pending] : page.pending) timers_.cancel(pending.timer);
}

// Makes the record on first use and gives it a fresh document number. After release_page() the
// same PageId therefore gets a higher number, which is how late callbacks notice the change.
// References stay valid until the record is erased, as std::map does not move its elements.
PageNotifications::Page& PageNotifications::page_of(const PageId& page) {
  auto [it, added] = pages_.try_emplace(page);
  if (added) it->second.document = ++last_document_;
  return it->second;
}

// A window without an entry has nothing waiting, because the entry is erased when its count
// reaches 0. With the default bound of 8 and 8 waiting, a count of 1 is refused, while a count of
// 0 (a batch of scheduled ones only) still passes.
bool PageNotifications::room_for(const PageId& page, std::size_t count) const {
  auto it = unanswered_.find(page);
  const std::size_t waiting = it == unanswered_.end() ? 0 : it->second;
  return waiting + count <= limits_.max_unanswered_per_page;
}

// Writes the chosen number into the note, so callers may read *note.id once this succeeds.
std::expected<void, bridge::Error> PageNotifications::admit(Page& state, Notification& note) {
  if (!note.id) {
    // A number of the shell's own that no notification of the page has.
    do {
      // Numbers in use are stepped over: with next_id 3, 3 active and 4 pending, the note gets 5
      // and next_id becomes 6. After kMaxId the count starts again at 1, so the shell never picks
      // 0 itself.
      note.id = state.next_id;
      state.next_id = state.next_id >= kMaxId ? 1 : state.next_id + 1;
    } while (state.pending.contains(*note.id) || state.active.contains(*note.id));
  }
  if (note.channel && !state.channels.contains(*note.channel))
    return std::unexpected(op_failure("no notification channel " + *note.channel));
  if (note.action_type && !state.types.contains(*note.action_type))
    return std::unexpected(op_failure("no action type " + *note.action_type));
  return {};
}

std::expected<std::int64_t, bridge::Error> PageNotifications::notify(const PageId& page, Notification note) {
  // With no delay left, accept() goes straight to show_now(). Room is checked here first because
  // show_now() would drop the note without telling the page.
  note.delay_ms = 0;
  if (auto admitted = admit(page_of(page), note); !admitted) return std::unexpected(admitted.error());
  if (!room_for(page, 1)) return std::unexpected(op_failure(std::string(kTooManyWaiting)));
  const std::int64_t id = *note.id;
  accept(page, std::move(note));
  return id;
}

std::expected<std::int64_t, bridge::Error> PageNotifications::schedule(const PageId& page, Notification note) {
  if (auto admitted = admit(page_of(page), note); !admitted) return std::unexpected(admitted.error());
  const std::int64_t id = *note.id;
  // Replacing a scheduled one of the same number keeps the count.
  const Page& state = page_of(page);
  if (!state.pending.contains(id) && state.pending.size() >= limits_.max_pending_per_page)
    return std::unexpected(op_failure(std::string(kTooManyScheduled)));
  accept(page, std::move(note));
  return id;
}

std::expected<std::vector<std::int64_t>, bridge::Error> PageNotifications::batch(
    const PageId& page, std::vector<Notification> notes) {
  if (notes.size() > limits_.max_batch) return std::unexpected(op_failure("too many notifications in one batch"));
  // Every one is checked before any is shown: a bad one fails the batch whole.
  Page& state = page_of(page);
  std::size_t scheduled = 0;
  for (Notification& note : notes) {
    if (auto admitted = admit(state, note); !admitted) return std::unexpected(admitted.error());
    // Adds 1 for a delayed note and 0 otherwise. The test has to split notes just as accept()
    // does, or the two bounds below would be checked against the wrong counts.
    scheduled += note.delay_ms > 0;
  }
  if (state.pending.size() + scheduled > limits_.max_pending_per_page)
    return std::unexpected(op_failure(std::string(kTooManyScheduled)));
  // Only the notes shown at once need room now. With 6 waiting and a bound of 8, a batch of 3
  // immediate and 2 scheduled notes fails, since 6 + 3 is 9.
  if (!room_for(page, notes.size() - scheduled)) return std::unexpected(op_failure(std::string(kTooManyWaiting)));
  std::vector<std::int64_t> ids;
  for (Notification& note : notes) {
    ids.push_back(*note.id);
    accept(page, std::move(note));
  }
  return ids;
}

// Expects a note that admit() has numbered. Only a pending note of the same number gives way here;
// an active one stays on the screen until show_now() replaces it, which for a delayed note is when
// the timer fires.
void PageNotifications::accept(const PageId& page, Notification note) {
  Page& state = page_of(page);
  const std::int64_t id = *note.id;
  // A number in use: the new notification takes its place.
  if (auto old = state.pending.find(id); old != state.pending.end()) {
    timers_.cancel(old->second.timer);
    state.pending.erase(old);
  }
  if (note.delay_ms <= 0) {
    show_now(page, std::move(note));
    return;
  }
  const auto delay = static_cast<std::uint64_t>(note.delay_ms);
  auto& slot = state.pending[id];
  slot.note = std::move(note);
  // The timer keeps the page and number, not the slot, and ends quietly when the object, the page
  // or the pending entry is gone by the time it fires.
  slot.timer = timers_.start(delay, [watch = lifeline_.watch(), page, id] {
    PageNotifications* self = watch.get();
    if (self == nullptr) return;
    PageNotifications& me = *self;
    auto it = me.pages_.find(page);
    if (it == me.pages_.end()) return;
    auto due = it->second.pending.find(id);
    if (due == it->second.pending.end()) return;
    // The note is moved out before its entry is erased, since erasing destroys it, and it has left
    // pending before it can become active.
    Notification ready = std::move(due->second.note);
    it->second.pending.erase(due);
    me.show_now(page, std::move(ready));
  });
}

void PageNotifications::show_now(const PageId& page, Notification note) {
  Page& state = page_of(page);
  const std::int64_t id = *note.id;
  if (!room_for(page, 1)) {
    // Only a scheduled one gets here over the bound (notify() refuses
    // first): it is dropped, as the page flooded the service meanwhile; the
    // one it would have replaced stays.
    return;
  }
  // Comes after the room check, so a dropped note does not take down the one it would have
  // replaced, and before the size check, so replacing a note when active is full does not push out
  // another.
  drop_active(page, id);
  // The oldest remembered one is let go (it stays on the screen, but its
  // actions no longer reach the page) rather than growing without end.
  if (state.active.size() >= limits_.max_active_per_page) drop_active(page, state.active.begin()->first);

  // Built while the note is still whole, as it is moved into the active record further down. The
  // type's buttons follow the default action.
  ports::PageNote out{app_name_, note.title, note.body, {{"default", "Open"}}, ports::NoteUrgency::Normal,
                         note.silent};
  // The type is looked up again because register_action_types() may have removed it while the note
  // waited; the note then shows with the default action alone. A channel deleted meanwhile
  // likewise leaves the urgency Normal.
  if (note.action_type)
    if (auto type = state.types.find(*note.action_type); type != state.types.end())
      for (const auto& action : type->second.actions) out.actions.push_back(action);
  if (note.channel)
    if (auto channel = state.channels.find(*note.channel); channel != state.channels.end()) {
      // Importance 2 gives Low, 3 and 4 give Normal, and 5 gives Critical.
      const int importance = channel->second.importance;
      out.urgency = importance <= 2 ? ports::NoteUrgency::Low
                    : importance >= 5 ? ports::NoteUrgency::Critical
                                      : ports::NoteUrgency::Normal;
    }
  const std::uint64_t serial = state.next_serial++;
  const std::uint64_t document = state.document;
  // The record and the unanswered count are in place before the notifier is called, so its
  // callbacks find both however soon they come.
  state.active[id] = Live{std::move(note), serial, std::nullopt};
  ++unanswered_[page];

  const auto watch = lifeline_.watch();
  // Finds this very notification again, unless it was replaced, removed or
  // its page went (another document in the window is another page).
  auto live = [watch, page, id, serial, document]() -> Live* {
    PageNotifications* self = watch.get();
    if (self == nullptr) return nullptr;
    auto it = self->pages_.find(page);
    if (it == self->pages_.end() || it->second.document != document) return nullptr;
    auto found = it->second.active.find(id);
    return found != it->second.active.end() && found->second.serial == serial ? &found->second : nullptr;
  };
  notifier_.show_page_note(
      out,
      [watch, live, page, id](std::optional<std::uint32_t> server_id) {
        PageNotifications* self = watch.get();
        if (self == nullptr) return;
        // Counted down before the record is looked up, because the service has answered even if
        // the note was removed or its page released. Otherwise such notes would use up the
        // window's room for good.
        if (auto waiting = self->unanswered_.find(page); waiting != self->unanswered_.end()) {
          if (--waiting->second == 0) self->unanswered_.erase(waiting);
        }
        Live* note = live();
        if (note == nullptr) {
          // Removed before the service answered: take it off the screen.
          if (server_id) self->notifier_.close_page_note(*server_id);
          return;
        }
        // Without a server number there is nothing to close later, so the record is forgotten.
        // live() has just found it, so the page is there for at().
        if (!server_id) {
          self->pages_.at(page).active.erase(id);
          return;
        }
        // From here on drop_active() and release_page() can close the notification themselves.
        note->server_id = server_id;
      },
      [watch, live, page](std::string_view key) {
        PageNotifications* self = watch.get();
        Live* note = live();
        if (self == nullptr || note == nullptr || !self->actions_) return;
        // The number, key and extra are copied into the event, so the sink does not depend on the
        // record staying in place.
        self->actions_(page, NotificationActionInvoked{*note->note.id, std::string(key), note->note.extra});
      },
      [watch, live, page, id] {
        PageNotifications* self = watch.get();
        // Only the record is erased, with no close sent back. The live() check keeps a late
        // closing of a replaced notification from erasing its successor under the same number.
        if (self != nullptr && live() != nullptr) self->pages_.at(page).active.erase(id);
      });
}

void PageNotifications::drop_active(const PageId& page, std::int64_t id) {
  Page& state = page_of(page);
  auto it = state.active.find(id);
  if (it == state.active.end()) return;
  if (it->second.server_id) notifier_.close_page_note(*it->second.server_id);
  // Not answered yet: the answer finds it gone and closes it then.
  state.active.erase(it);
}

void PageNotifications::cancel(const PageId& page, std::span<const std::int64_t> ids) {
  Page& state = page_of(page);
  for (std::int64_t id : ids)
    if (auto it = state.pending.find(id); it != state.pending.end()) {
      timers_.cancel(it->second.timer);
      state.pending.erase(it);
    }
}

void PageNotifications::cancel_all(const PageId& page) {
  Page& state = page_of(page);
  for (auto& [id, pending] : state.pending) timers_.cancel(pending.timer);
  state.pending.clear();
}

// Works on shown notifications only; a scheduled one with the same number stays and still comes
// due.
void PageNotifications::remove_active(const PageId& page, std::span<const std::int64_t> ids) {
  for (std::int64_t id : ids) drop_active(page, id);
}

void PageNotifications::remove_all_active(const PageId& page) {
  Page& state = page_of(page);
  while (!state.active.empty()) drop_active(page, state.active.begin()->first);
}

// Looks the page up without page_of(), so asking creates no record; an unknown page gives an empty
// list.
std::vector<Notification> PageNotifications::pending(const PageId& page) const {
  std::vector<Notification> list;
  if (auto it = pages_.find(page); it != pages_.end())
    for (const auto& [id, pending] : it->second.pending) list.push_back(pending.note);
  return list;
}

std::vector<Notification> PageNotifications::active(const PageId& page) const {
  std::vector<Notification> list;
  if (auto it = pages_.find(page); it != pages_.end())
    for (const auto& [id, live] : it->second.active) list.push_back(live.note);
  return list;
}

std::expected<void, bridge::Error> PageNotifications::create_channel(const PageId& page,
                                                                     NotificationChannel channel) {
  Page& state = page_of(page);
  // A channel whose id is already there passes even when the page is at its bound, as replacing it
  // adds none. Scheduled notes naming it take the new importance, since the urgency is worked out
  // when they are shown.
  if (!state.channels.contains(channel.id) && state.channels.size() >= limits_.max_channels_per_page)
    return std::unexpected(op_failure("too many notification channels"));
  std::string id = channel.id;
  state.channels[std::move(id)] = std::move(channel);
  return {};
}

bool PageNotifications::delete_channel(const PageId& page, std::string_view id) {
  Page& state = page_of(page);
  auto it = state.channels.find(id);
  if (it == state.channels.end()) return false;
  state.channels.erase(it);
  return true;
}

std::vector<NotificationChannel> PageNotifications::list_channels(const PageId& page) const {
  std::vector<NotificationChannel> list;
  if (auto it = pages_.find(page); it != pages_.end())
    for (const auto& [id, channel] : it->second.channels) list.push_back(channel);
  return list;
}

std::expected<void, bridge::Error> PageNotifications::register_action_types(
    const PageId& page, std::vector<NotificationActionType> types) {
  Page& state = page_of(page);
  if (types.size() > limits_.max_action_types_per_page) return std::unexpected(op_failure("too many action types"));
  // Cleared only after the size check, so a refusal leaves the old types in place. When two types
  // share an id, the later one wins.
  state.types.clear();
  for (NotificationActionType& type : types) {
    std::string id = type.id;
    state.types[std::move(id)] = std::move(type);
  }
  return {};
}

// Leaves unanswered_ alone: the window's next document still shares its room with notes the
// service has yet to answer.
void PageNotifications::release_page(const PageId& page) {
  auto it = pages_.find(page);
  if (it == pages_.end()) return;
  for (auto& [id, pending] : it->second.pending) timers_.cancel(pending.timer);
  for (auto& [id, live] : it->second.active)
    if (live.server_id) notifier_.close_page_note(*live.server_id);
  // Those still waiting for the service are closed when it answers.
  pages_.erase(it);
}

}  // namespace velquor::desktop
