/*
 * Keeps the notifications of pages and answers the operations pages call on them. A request enters
 * through call(), is checked into a Note by read_note() and goes on to accept(), which shows it at
 * once or parks it under a timer. show_now() hands it to the notifier with callbacks that record
 * the service's answer, pass a chosen action to the page and forget a closed note. Timers and
 * callbacks may run after the note, its page or this object is gone, so they hold a weak pointer
 * and look everything up again. Channels and action types must be registered before a note can
 * name them.
 */
#include "desktop/page_notifications.hpp"

#include "desktop/op_args.hpp"

namespace velquor::desktop {

using nlohmann::json;

// A notification handed to the service. The serial tells it from a later one that reuses the same
// number.
struct PageNotifications::Live {
  Note note;
  std::uint64_t serial = 0;
  std::optional<std::uint32_t> server_id;  // once the service answered
};

// What one loaded document owns. A number given again replaces the earlier holder, so each map has
// one entry per number.
struct PageNotifications::Page {
  std::map<std::string, Channel, std::less<>> channels;
  std::map<std::string, ActionType, std::less<>> types;
  struct Pending {
    Note note;
    // Must be cancelled before the entry is erased: the callback finds its entry by number and
    // would otherwise fire for a later one with the same number.
    ports::Timers::TimerId timer = 0;
  };
  std::map<std::int64_t, Pending> pending;
  std::map<std::int64_t, Live> active;
  std::int64_t next_id = 1;
  std::uint64_t next_serial = 1;
  // Taken from a counter shared by all pages, so it differs after a reload although next_id and
  // next_serial start at 1 again.
  std::uint64_t document = 0;
};

namespace {

// Bound for numbers given by the page and for generated ones, which go back to 1 after it.
constexpr std::int64_t kMaxId = 2147483647;
constexpr std::string_view kTooManyWaiting =
    "too many notifications waiting for the desktop; try again later";

// Compares plain byte ranges, so the result doesn't depend on the locale and bytes of non-ASCII
// letters are refused.
bool valid_key(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The form a page gets back in the "pending" and "active" lists. An empty channel or action type
// means none was given and becomes null.
json describe(const PageNotifications::Note& note) {
  return json{{"id", note.id},
              {"title", note.title},
              {"body", note.body},
              {"channel", note.channel.empty() ? json(nullptr) : json(note.channel)},
              {"action_type", note.action_type.empty() ? json(nullptr) : json(note.action_type)},
              {"extra", note.extra}};
}

// The list of numbers in "ids".
std::expected<std::vector<std::int64_t>, bridge::Error> ids_arg(const OpArgs& read) {
  const json* ids = read.member("ids");
  if (ids == nullptr) return std::unexpected(read.error("missing required key", "ids"));
  if (!ids->is_array() || ids->size() > 1024) return std::unexpected(read.error("expected an array of integers for key", "ids"));
  std::vector<std::int64_t> out;
  for (const json& id : *ids) {
    // Wraps each element in an object of its own so that integer() does the type and range check.
    // Its error is replaced by one that speaks of the whole array.
    auto one = OpArgs(read.operation(), json{{"ids", id}}).integer("ids", 0, kMaxId);
    if (!one) return std::unexpected(read.error("expected an array of integers for key", "ids"));
    out.push_back(*one);
  }
  return out;
}

}  // namespace

// self_ holds a pointer to this object and callbacks keep weak references to it. Once the object
// is destroyed their lock() fails and they return without touching it.
PageNotifications::PageNotifications(ports::PageNotifier& notifier, ports::Timers& timers,
                                     PageEventSink events, std::string app_name, NotificationLimits limits)
    : notifier_(notifier), timers_(timers), events_(std::move(events)), app_name_(std::move(app_name)),
      limits_(limits), self_(std::make_shared<PageNotifications*>(this)) {}

// Stops the timers still running. Notifications already on the screen are left there.
PageNotifications::~PageNotifications() {
  for (auto& [id, page] : pages_)
    for (auto& [n, pending] : page.pending) timers_.cancel(pending.timer);
}

// Creates the page's state on first use. Lookups that only report use pages_.find() instead, so
// asking about an unknown page leaves no entry behind.
PageNotifications::Page& PageNotifications::page_of(const PageId& page) {
  auto [it, added] = pages_.try_emplace(page);
  if (added) it->second.document = ++last_document_;
  return it->second;
}

std::size_t PageNotifications::pending(const PageId& page) const {
  auto it = pages_.find(page);
  return it == pages_.end() ? 0 : it->second.pending.size();
}

// Whether `count` more may be sent while earlier ones await an answer. With a limit of 10 and 8
// waiting, 2 more fit and 3 don't. The count is kept outside Page, so reloading doesn't reset it.
bool PageNotifications::room_for(const PageId& page, std::size_t count) const {
  auto it = unanswered_.find(page);
  const std::size_t waiting = it == unanswered_.end() ? 0 : it->second;
  return waiting + count <= limits_.max_unanswered_per_page;
}

std::size_t PageNotifications::active(const PageId& page) const {
  auto it = pages_.find(page);
  return it == pages_.end() ? 0 : it->second.active.size();
}

// Checks one request and fills a Note without storing or showing it. It may still create the
// page's state and use up a generated number, even when a later key fails.
std::expected<PageNotifications::Note, bridge::Error> PageNotifications::read_note(
    const PageId& page, const json& spec, std::string_view operation, bool scheduled) {
  OpArgs read(operation, spec);
  if (!spec.is_object()) return std::unexpected(read.error("expected an object for key", "notification"));
  Note note;
  auto title = read.text("title");
  if (!title) return std::unexpected(title.error());
  auto body = read.optional_text("body");
  if (!body) return std::unexpected(body.error());
  note.title = std::move(*title);
  note.body = body->value_or("");
  if (note.title.size() > limits_.max_text_bytes) return std::unexpected(read.error("text too long for key", "title"));
  if (note.body.size() > limits_.max_text_bytes) return std::unexpected(read.error("text too long for key", "body"));
  auto id = read.optional_integer("id", 0, kMaxId);
  if (!id) return std::unexpected(id.error());
  Page& state = page_of(page);
  note.id = id->value_or(0);
  // Tests whether the key was absent, not whether it was zero: a page that passes 0 gets 0.
  // Generated numbers start at 1.
  if (!*id) {
    // A number of the shell's own that no notification of the page has.
    do {
      note.id = state.next_id;
      state.next_id = state.next_id >= kMaxId ? 1 : state.next_id + 1;
    } while (state.pending.contains(note.id) || state.active.contains(note.id));
  }
  auto channel = read.optional_text("channel");
  if (!channel) return std::unexpected(channel.error());
  if (*channel) {
    // Checked here so the page gets an error at once. show_now() looks the name up again, as the
    // channel may be deleted before a scheduled note is due.
    if (!state.channels.contains(**channel)) return std::unexpected(op_failure("no notification channel " + **channel));
    note.channel = std::move(**channel);
  }
  auto type = read.optional_text("action_type");
  if (!type) return std::unexpected(type.error());
  if (*type) {
    if (!state.types.contains(**type)) return std::unexpected(op_failure("no action type " + **type));
    note.action_type = std::move(**type);
  }
  auto silent = read.optional_flag("silent");
  if (!silent) return std::unexpected(silent.error());
  note.silent = silent->value_or(false);
  if (const json* extra = read.member("extra")) {
    // Measures the value as serialized JSON, so quotes, braces and escapes count towards the
    // limit.
    if (extra->dump().size() > limits_.max_text_bytes) return std::unexpected(read.error("value too large for key", "extra"));
    note.extra = *extra;
  }
  if (scheduled) {
    // At least 1, because accept() takes a delay of 0 to mean "show now".
    auto delay = read.integer("delay_ms", 1, limits_.max_delay_ms);
    if (!delay) return std::unexpected(delay.error());
    note.delay_ms = *delay;
  }
  return note;
}

// Stores or shows a note that read_note() has checked, and returns its number. A scheduled note
// leaves an active one with the same number on the screen until it is due.
std::expected<std::int64_t, bridge::Error> PageNotifications::accept(const PageId& page, Note note) {
  Page& state = page_of(page);
  const std::int64_t id = note.id;
  // A number in use: the new notification takes its place.
  if (auto old = state.pending.find(id); old != state.pending.end()) {
    // Done before the limit check below, so rescheduling works on a full table: with a limit of
    // 100 and 100 waiting, replacing one leaves 99 and the new one fits.
    timers_.cancel(old->second.timer);
    state.pending.erase(old);
  }
  if (note.delay_ms == 0) {
    show_now(page, std::move(note));
    return id;
  }
  if (state.pending.size() >= limits_.max_pending_per_page)
    return std::unexpected(op_failure("too many scheduled notifications; cancel some first"));
  const auto delay = static_cast<std::uint64_t>(note.delay_ms);
  auto& slot = state.pending[id];
  slot.note = std::move(note);
  // Captures the page and number by value rather than a reference to the slot, which may be erased
  // before the timer fires. There is no document check here: release_page() cancels the timers of
  // the old document.
  slot.timer = timers_.start(delay, [weak = std::weak_ptr(self_), page, id] {
    auto self = weak.lock();
    if (!self) return;
    PageNotifications& me = **self;
    auto it = me.pages_.find(page);
    if (it == me.pages_.end()) return;
    auto due = it->second.pending.find(id);
    if (due == it->second.pending.end()) return;
    // Taken out before the entry is erased, since erasing destroys the stored note. The number
    // then moves from pending to active.
    Note ready = std::move(due->second.note);
    it->second.pending.erase(due);
    me.show_now(page, std::move(ready));
  });
  return id;
}

void PageNotifications::show_now(const PageId& page, Note note) {
  Page& state = page_of(page);
  const std::int64_t id = note.id;
  if (!room_for(page, 1)) {
    // Only a scheduled one gets here over the bound (notify() refuses
    // first): it is dropped, as the page flooded the service meanwhile; the
    // one it would have replaced stays.
    return;
  }
  // Goes before the size check, so replacing a notification on a full table frees its own place
  // and pushes out no other.
  drop_active(page, id);
  // The oldest remembered one is let go (it stays on the screen, but its
  // actions no longer reach the page) rather than growing without end.
  if (state.active.size() >= limits_.max_active_per_page) drop_active(page, state.active.begin()->first);

  // The "default" action, a click on the notification itself, is always first. The page's own
  // buttons follow in the order they were registered.
  ports::PageNote out{app_name_, note.title, note.body, {{"default", "Open"}}, ports::NoteUrgency::Normal,
                         note.silent};
  // A type that was replaced since the note was scheduled is no error: the note is shown without
  // extra buttons. A deleted channel likewise leaves the urgency Normal.
  if (!note.action_type.empty())
    if (auto type = state.types.find(note.action_type); type != state.types.end())
      for (const auto& action : type->second.actions) out.actions.push_back(action);
  if (!note.channel.empty())
    if (auto channel = state.channels.find(note.channel); channel != state.channels.end()) {
      // Importance 0 to 2 gives Low, 3 and 4 give Normal, 5 gives Critical. A channel created
      // without one has 3, hence Normal.
      const int importance = channel->second.importance;
      out.urgency = importance <= 2 ? ports::NoteUrgency::Low
                    : importance >= 5 ? ports::NoteUrgency::Critical
                                      : ports::NoteUrgency::Normal;
    }
  const std::uint64_t serial = state.next_serial++;
  const std::uint64_t document = state.document;
  // The entry and the waiting count are set before the notifier is called, so an answer that
  // arrives during that call finds both. The note is moved only now because `out` was copied from
  // it.
  state.active[id] = Live{std::move(note), serial, std::nullopt};
  ++unanswered_[page];

  const std::weak_ptr<PageNotifications*> weak(self_);
  // Finds this very notification again, unless it was replaced, removed or
  // its page went (another document in the window is another page).
  auto live = [weak, page, id, serial, document]() -> Live* {
    // Both numbers are needed. After a reload the first note may again have number 1 and serial 1,
    // and only the document number shows that the old callback isn't meant for it.
    auto self = weak.lock();
    if (!self) return nullptr;
    auto it = (*self)->pages_.find(page);
    if (it == (*self)->pages_.end() || it->second.document != document) return nullptr;
    auto found = it->second.active.find(id);
    return found != it->second.active.end() && found->second.serial == serial ? &found->second : nullptr;
  };
  // Three callbacks: the service's answer (no value means it gave no id), a chosen action, and the
  // closing of the notification.
  notifier_.show_page_note(
      out,
      [weak, live, page, id](std::optional<std::uint32_t> server_id) {
        auto self = weak.lock();
        if (!self) return;
        // Counted down before asking whether the note still exists, because a removed note was
        // waiting for its answer too. Otherwise its place would stay taken. At zero the entry
        // goes, so pages that left don't pile up.
        if (auto waiting = (*self)->unanswered_.find(page); waiting != (*self)->unanswered_.end()) {
          if (--waiting->second == 0) (*self)->unanswered_.erase(waiting);
        }
        Live* note = live();
        if (note == nullptr) {
          // Removed before the service answered: take it off the screen.
          if (server_id) (*self)->notifier_.close_page_note(*server_id);
          return;
        }
        // Without an id the service has nothing to show or close, so the page's "active" list must
        // not keep the note. live() just found the page, so at() can't throw.
        if (!server_id) {
          (*self)->pages_.at(page).active.erase(id);
          return;
        }
        // From here on drop_active() and release_page() can close it on the screen.
        note->server_id = server_id;
      },
      [weak, live, page](std::string_view key) {
        // Choosing an action doesn't remove the note. It stays active until it is closed, replaced
        // or removed.
        auto self = weak.lock();
        Live* note = live();
        if (!self || note == nullptr || !(*self)->events_) return;
        (*self)->events_(page, kNotificationActionEvent,
                         json{{"id", note->note.id}, {"action", key}, {"extra", note->note.extra}});
      },
      [weak, live, page, id] {
        // The live() check matters when a number is reused: a late closing of the old notification
        // must not erase its successor.
        auto self = weak.lock();
        if (self && live() != nullptr) (*self)->pages_.at(page).active.erase(id);
      });
}

// Forgets an active notification and closes it if the service has given it an id. A number that
// isn't active is ignored.
void PageNotifications::drop_active(const PageId& page, std::int64_t id) {
  Page& state = page_of(page);
  auto it = state.active.find(id);
  if (it == state.active.end()) return;
  if (it->second.server_id) notifier_.close_page_note(*it->second.server_id);
  // Not answered yet: the answer finds it gone and closes it then.
  state.active.erase(it);
}

bridge::Answer PageNotifications::call(std::string_view name, const PageId& page, const json& args) {
  // Compared by the part after the kind; errors name the operation in full.
  const std::string_view operation = short_name(name);
  OpArgs read(name, args);
  // Permission needs no prompt here: the questions and the requests get fixed answers.
  if (operation == "is_permission_granted") return true;
  if (operation == "request_permission" || operation == "request_permissions" ||
      operation == "permission_state" || operation == "check_permissions")
    return "granted";

  if (operation == "notify" || operation == "schedule") {
    auto note = read_note(page, args, name, operation == "schedule");
    if (!note) return std::unexpected(note.error());
    // Refused here because show_now() would drop the note without telling the page. A scheduled
    // one isn't checked, as the room that counts is the room when it is due.
    if (operation == "notify" && !room_for(page, 1)) return std::unexpected(op_failure(std::string(kTooManyWaiting)));
    auto id = accept(page, std::move(*note));
    if (!id) return std::unexpected(id.error());
    return json{{"id", *id}};
  }
  if (operation == "batch") {
    const json* list = read.member("notifications");
    if (list == nullptr) return std::unexpected(read.error("missing required key", "notifications"));
    if (!list->is_array()) return std::unexpected(read.error("expected an array for key", "notifications"));
    if (list->size() > limits_.max_batch) return std::unexpected(op_failure("too many notifications in one batch"));
    // Every one is read before any is shown: a bad one fails the batch whole.
    std::vector<Note> notes;
    std::size_t scheduled = 0;
    for (const json& spec : *list) {
      // An entry with a number in "delay_ms" is scheduled; one without the key, or with null, is
      // shown at once. The object check comes first because reading a key from another JSON type
      // would fail.
      const bool later = spec.is_object() && spec.contains("delay_ms") && !spec["delay_ms"].is_null();
      auto note = read_note(page, spec, name, later);
      if (!note) return std::unexpected(note.error());
      scheduled += later;
      notes.push_back(std::move(*note));
    }
    // The batch is measured as a whole before anything is accepted, so it can't stop halfway. With
    // a limit of 100 and 97 waiting, 3 scheduled entries pass and 4 are refused.
    if (pending(page) + scheduled > limits_.max_pending_per_page)
      return std::unexpected(op_failure("too many scheduled notifications; cancel some first"));
    if (!room_for(page, notes.size() - scheduled)) return std::unexpected(op_failure(std::string(kTooManyWaiting)));
    json ids = json::array();
    for (Note& note : notes) {
      auto id = accept(page, std::move(note));
      if (id) ids.push_back(*id);
    }
    return ids;
  }
  // "cancel" touches scheduled notes only, "remove_active" shown ones only. Numbers not found are
  // skipped and the answer is still null.
  if (operation == "cancel" || operation == "remove_active") {
    auto ids = ids_arg(read);
    if (!ids) return std::unexpected(ids.error());
    Page& state = page_of(page);
    for (std::int64_t id : *ids) {
      if (operation == "cancel") {
        if (auto it = state.pending.find(id); it != state.pending.end()) {
          timers_.cancel(it->second.timer);
          state.pending.erase(it);
        }
      } else {
        drop_active(page, id);
      }
    }
    return nullptr;
  }
  if (operation == "cancel_all") {
    Page& state = page_of(page);
    for (auto& [id, pending] : state.pending) timers_.cancel(pending.timer);
    state.pending.clear();
    return nullptr;
  }
  if (operation == "remove_all_active") {
    // Each drop_active() call erases the entry it is given, so the loop ends when the map is
    // empty.
    Page& state = page_of(page);
    while (!state.active.empty()) drop_active(page, state.active.begin()->first);
    return nullptr;
  }
  if (operation == "pending" || operation == "active") {
    json list = json::array();
    auto it = pages_.find(page);
    if (it == pages_.end()) return list;
    if (operation == "pending") {
      for (const auto& [id, pending] : it->second.pending) {
        json one = describe(pending.note);
        // The delay as the page asked for it, not the time left.
        one["delay_ms"] = pending.note.delay_ms;
        list.push_back(std::move(one));
      }
    } else {
      for (const auto& [id, live] : it->second.active) list.push_back(describe(live.note));
    }
    return list;
  }
  if (operation == "create_channel") {
    auto id = read.text("id");
    if (!id) return std::unexpected(id.error());
    if (!valid_key(*id)) return std::unexpected(read.error("expected 1 to 64 letters, digits, '.', '_' or '-' for key", "id"));
    auto name = read.text("name");
    if (!name) return std::unexpected(name.error());
    auto description = read.optional_text("description");
    if (!description) return std::unexpected(description.error());
    auto importance = read.optional_integer("importance", 0, 5);
    if (!importance) return std::unexpected(importance.error());
    if (name->size() > 256 || description->value_or("").size() > limits_.max_text_bytes)
      return std::unexpected(read.error("text too long for key", name->size() > 256 ? "name" : "description"));
    Page& state = page_of(page);
    // The limit applies to new ids only, so an existing channel can still be redefined when the
    // table is full.
    if (!state.channels.contains(*id) && state.channels.size() >= limits_.max_channels_per_page)
      return std::unexpected(op_failure("too many notification channels"));
    state.channels[*id] = Channel{*id, std::move(*name), description->value_or(""),
                                  static_cast<int>(importance->value_or(3))};
    return nullptr;
  }
  if (operation == "delete_channel") {
    auto id = read.text("id");
    if (!id) return std::unexpected(id.error());
    // Answers whether there was such a channel. Notes that name it are kept.
    return page_of(page).channels.erase(*id) > 0;
  }
  if (operation == "list_channels") {
    json list = json::array();
    if (auto it = pages_.find(page); it != pages_.end())
      for (const auto& [id, c] : it->second.channels)
        list.push_back(json{{"id", c.id}, {"name", c.name}, {"description", c.description}, {"importance", c.importance}});
    return list;
  }
  if (operation == "register_action_types") {
    const json* types = read.member("types");
    if (types == nullptr) return std::unexpected(read.error("missing required key", "types"));
    if (!types->is_array()) return std::unexpected(read.error("expected an array for key", "types"));
    // Collected aside first, so a bad entry anywhere in the list leaves the registered set as it
    // was.
    std::vector<ActionType> read_types;
    for (const json& type : *types) {
      OpArgs one(name, type);
      auto id = one.text("id");
      if (!id || !valid_key(*id)) return std::unexpected(read.error("expected objects with an id and actions for key", "types"));
      const json* actions = one.member("actions");
      if (actions == nullptr || !actions->is_array() || actions->size() > limits_.max_actions_per_type)
        return std::unexpected(read.error("expected objects with an id and at most 8 actions for key", "types"));
      ActionType made{*id, {}};
      for (const json& action : *actions) {
        OpArgs a(name, action);
        auto key = a.text("id");
        auto title = a.text("title");
        // "default" is the click on the notification itself, not a button.
        if (!key || !title || !valid_key(*key) || *key == "default" || title->size() > 256)
          return std::unexpected(read.error("expected actions with an id and a title for key", "types"));
        made.actions.emplace_back(std::move(*key), std::move(*title));
      }
      read_types.push_back(std::move(made));
    }
    Page& state = page_of(page);
    // Registering replaces the page's set, as a whole.
    if (read_types.size() > limits_.max_action_types_per_page)
      return std::unexpected(op_failure("too many action types"));
    state.types.clear();
    // The key is copied into the map before the assignment moves the type. If an id occurs twice
    // in the list, the later one wins, though both count towards the limit above.
    for (ActionType& type : read_types) state.types[type.id] = std::move(type);
    return nullptr;
  }
  return std::unexpected(bridge::Error{bridge::ErrorKind::UnknownCommand,
                                       "Command notification." + std::string(name) + " not found"});
}

// Drops all state of the page, channels and action types included. The count of unanswered notes
// stays and falls as answers come in. If the page id is used again, page_of() gives it a new
// document number, so old callbacks don't match.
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
