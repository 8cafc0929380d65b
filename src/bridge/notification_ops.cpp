// Desktop notifications of pages, and listeners for their actions. The
// arguments are read and bounded here; the notifications are
// desktop::PageNotifications'.
#include "bridge/args.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "bridge/page_resources.hpp"
#include "desktop/page_events.hpp"
#include "desktop/notifications.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;

// The name under which anchor both looks for and adds the page's resource. The two uses must
// agree, or a new resource would be added on each call.
constexpr std::string_view kAnchor = "notifications";
// The largest signed 32-bit integer. read_note and ids_arg share it, so an id that a page may give
// to a notification can also be named when cancelling it.
constexpr std::int64_t kMaxId = 2147483647;
// Channel names and action titles are labels, not texts.
constexpr std::size_t kMaxLabelBytes = 256;
// A list of exactly 1024 ids is accepted; a longer one is refused before its entries are read.
constexpr std::size_t kMaxIds = 1024;

// What a page did with notifications (scheduled and shown ones, channels,
// action types) is released with the page: one resource of the page stands
// for all of it.
void anchor(OperationCall& call, desktop::PageNotifications& notes) {
  // Can be called on each operation: only the first adds the resource, and later calls find it and
  // return.
  const std::string& page = call.caller.window_label;
  if (!call.targets.resources.ids(page, kAnchor).empty()) return;
  // The release runs after this call has ended, so the label is captured as a copy. The
  // notifications object is captured by reference and must outlive the page's resources.
  call.targets.resources.add(page, kAnchor, nullptr, [&notes, page] { notes.release_page(page); });
}

// The page's notifications, anchored to the page; null when not installed.
desktop::PageNotifications* notifications(OperationCall& call) {
  // Operations fetch the object through here and not from the targets, so that the page is
  // anchored before it can leave anything behind. Anchoring comes before the arguments are read,
  // so a call that then fails on them has anchored the page too.
  desktop::PageNotifications* notes = call.targets.notifications;
  if (notes != nullptr) anchor(call, *notes);
  return notes;
}

// Ids of channels, action types and actions.
bool valid_key(std::string_view id) {
  // The length is checked first: 1 to 64 bytes. "reply-1" passes, while "" and "a b" do not.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    // Plain range tests accept ASCII only and do not depend on the locale, so each byte of a
    // non-ASCII letter is refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// One description of a notification; `scheduled` ones need "delay_ms".
// `extra` is kept as the text of the value, which the page's call already
// bounded in depth.
std::expected<desktop::Notification, Error> read_note(std::string_view operation, const json& spec,
                                                      const desktop::NotificationLimits& limits,
                                                      bool scheduled) {
  // Made before the object test below because its error function is needed to name the operation
  // in that message.
  const Args read(operation, spec);
  if (!spec.is_object()) return std::unexpected(read.error("expected an object for key", "notification"));
  desktop::Notification note;
  auto title = read.text("title");
  if (!title) return std::unexpected(title.error());
  auto body = read.optional_text("body");
  if (!body) return std::unexpected(body.error());
  note.title = std::move(*title);
  // A missing body becomes empty text, while the title is required.
  note.body = body->value_or("");
  // Both bounds are in bytes and let a text of exactly the limit through.
  if (note.title.size() > limits.max_text_bytes) return std::unexpected(read.error("text too long for key", "title"));
  if (note.body.size() > limits.max_text_bytes) return std::unexpected(read.error("text too long for key", "body"));
  auto id = read.optional_integer("id", 0, kMaxId);
  if (!id) return std::unexpected(id.error());
  // Stays empty when the page gave no id, which keeps "none" apart from the valid id 0.
  note.id = *id;
  auto channel = read.optional_text("channel");
  if (!channel) return std::unexpected(channel.error());
  note.channel = std::move(*channel);
  auto type = read.optional_text("action_type");
  if (!type) return std::unexpected(type.error());
  note.action_type = std::move(*type);
  auto silent = read.optional_flag("silent");
  if (!silent) return std::unexpected(silent.error());
  note.silent = silent->value_or(false);
  // Empty text in note.extra means that the page gave none. That is unambiguous because a dumped
  // JSON value has at least one character: an empty string becomes two quotes and null becomes the
  // word null. The size is that of the dumped text, so {"a":1} counts as 7 bytes.
  if (const json* extra = read.member("extra")) {
    note.extra = extra->dump();
    if (note.extra.size() > limits.max_text_bytes) return std::unexpected(read.error("value too large for key", "extra"));
  }
  // A note that is not scheduled does not have its "delay_ms" read, so notify ignores the key.
  // When scheduled, the delay is at least 1 ms.
  if (scheduled) {
    auto delay = read.integer("delay_ms", 1, limits.max_delay_ms);
    if (!delay) return std::unexpected(delay.error());
    note.delay_ms = *delay;
  }
  return note;
}

// The page's value back from the text it was kept as; null for none.
json extra_value(const std::string& extra) {
  // Tested first because empty text is not valid JSON; it is the mark for "no extra" that
  // read_note leaves.
  if (extra.empty()) return nullptr;
  // The last argument turns exceptions off: text that does not parse gives a discarded value,
  // which the next line answers as null.
  json value = json::parse(extra, nullptr, false);
  return value.is_discarded() ? json(nullptr) : value;
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The part that pending and active have in common. The keys are the same for each note, with null
// where a channel, action type or extra is missing, so a page need not test for their presence.
json describe(const desktop::Notification& note) {
  return json{{"id", note.id.value_or(0)},
              {"title", note.title},
              {"body", note.body},
              {"channel", optional_text(note.channel)},
              {"action_type", optional_text(note.action_type)},
              {"extra", extra_value(note.extra)}};
}

// The list of numbers in "ids".
std::expected<std::vector<std::int64_t>, Error> ids_arg(const Args& read) {
  const json* ids = read.member("ids");
  if (ids == nullptr) return std::unexpected(read.error("missing required key", "ids"));
  // One message for whatever is wrong with the list, whether it is not an array, is too long or
  // holds a bad entry.
  const auto wrong = [&] { return read.error("expected an array of integers for key", "ids"); };
  if (!ids->is_array() || ids->size() > kMaxIds) return std::unexpected(wrong());
  std::vector<std::int64_t> out;
  for (const json& id : *ids) {
    // Args reads values by key, so each entry is wrapped in a small object to reuse its integer
    // check: 7 is read as {"ids": 7}. Its own error would speak of a single integer, so it is
    // replaced by the one for the list.
    auto one = Args(read.operation(), json{{"ids", id}}).integer("ids", 0, kMaxId);
    if (!one) return std::unexpected(wrong());
    // Order and duplicates are kept as the page sent them.
    out.push_back(*one);
  }
  return out;
}

// The permission queries and requests: the shell may always notify, and a
// page that asks is granted without the user being asked.
Answer granted_flag(OperationCall& call) {
  // Answers true where granted answers a word, for the query that expects a flag. The only failure
  // is that notifications are not installed.
  if (notifications(call) == nullptr) return std::unexpected(not_installed("notification"));
  return true;
}
Answer granted(OperationCall& call) {
  if (notifications(call) == nullptr) return std::unexpected(not_installed("notification"));
  return "granted";
}

// notify and schedule differ only in the model function called and in whether a delay is required.
// Both are template arguments, so each pair gives a plain function that the table can point to.
template <std::expected<std::int64_t, Error> (desktop::PageNotifications::*show)(const desktop::PageId&,
                                                                                 desktop::Notification),
          bool scheduled>
Answer show_one(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  // The call's arguments are themselves the description; there is no "notification" key around
  // them.
  auto note = read_note(call.name, call.args, notes->limits(), scheduled);
  if (!note) return std::unexpected(note.error());
  // The answer carries the id that the model returns, so a page that gave none still learns which
  // one to cancel.
  auto id = (notes->*show)(call.caller.window_label, std::move(*note));
  if (!id) return std::unexpected(id.error());
  return json{{"id", *id}};
}

Answer batch(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  const Args read(call.name, call.args);
  const json* list = read.member("notifications");
  if (list == nullptr) return std::unexpected(read.error("missing required key", "notifications"));
  if (!list->is_array()) return std::unexpected(read.error("expected an array for key", "notifications"));
  // Counted before any is read.
  if (list->size() > notes->limits().max_batch) return std::unexpected(failed("too many notifications in one batch"));
  // All descriptions are read before the model gets any. If the third of five is wrong, the call
  // fails and the first two are not shown either.
  std::vector<desktop::Notification> read_notes;
  for (const json& spec : *list) {
    // One with a delay is scheduled.
    const bool later = spec.is_object() && spec.contains("delay_ms") && !spec["delay_ms"].is_null();
    // An entry that is not an object counts as having no delay, and read_note then refuses it. A
    // null "delay_ms" also means no delay, so the note is read as one to show at once.
    auto note = read_note(call.name, spec, notes->limits(), later);
    if (!note) return std::unexpected(note.error());
    read_notes.push_back(std::move(*note));
  }
  auto ids = notes->batch(call.caller.window_label, std::move(read_notes));
  if (!ids) return std::unexpected(ids.error());
  // A bare array of ids, not wrapped in an object as for a single notification.
  return json(*ids);
}

// Serves cancel and remove_active, which take the same list of ids.
template <void (desktop::PageNotifications::*drop)(const desktop::PageId&, std::span<const std::int64_t>)>
Answer drop_ids(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  auto ids = ids_arg(call.arguments());
  if (!ids) return std::unexpected(ids.error());
  (notes->*drop)(call.caller.window_label, *ids);
  // The model functions used here return nothing, so the answer is null whether or not the ids
  // were known.
  return nullptr;
}

// Like drop_ids, but without a list: no argument is read, and the calling page's label is all that
// the model gets.
template <void (desktop::PageNotifications::*drop)(const desktop::PageId&)>
Answer drop_all(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  (notes->*drop)(call.caller.window_label);
  return nullptr;
}

Answer pending(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  json list = json::array();
  for (const desktop::Notification& note : notes->pending(call.caller.window_label)) {
    json one = describe(note);
    // Added here and not in describe, because active uses describe as well and has no delay to
    // tell.
    one["delay_ms"] = note.delay_ms;
    list.push_back(std::move(one));
  }
  return list;
}

Answer active(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  // Started as an array, so a page with nothing to list gets [] and not null.
  json list = json::array();
  for (const desktop::Notification& note : notes->active(call.caller.window_label))
    list.push_back(describe(note));
  return list;
}

Answer create_channel(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  const Args read(call.name, call.args);
  auto id = read.text("id");
  if (!id) return std::unexpected(id.error());
  // Checked here so that a channel id keeps to the short ASCII form before the model stores it.
  if (!valid_key(*id))
    return std::unexpected(read.error("expected 1 to 64 letters, digits, '.', '_' or '-' for key", "id"));
  auto name = read.text("name");
  if (!name) return std::unexpected(name.error());
  auto description = read.optional_text("description");
  if (!description) return std::unexpected(description.error());
  // Values from 0 to 5 are taken; without one the channel gets 3 below.
  auto importance = read.optional_integer("importance", 0, 5);
  if (!importance) return std::unexpected(importance.error());
  // The lengths are tested after all keys have been read, so a key of the wrong type is reported
  // before a text that is too long.
  if (name->size() > kMaxLabelBytes) return std::unexpected(read.error("text too long for key", "name"));
  if (description->value_or("").size() > notes->limits().max_text_bytes)
    return std::unexpected(read.error("text too long for key", "description"));
  // The id and name are moved into the channel, so neither may be used after this call.
  auto made = notes->create_channel(
      call.caller.window_label, desktop::NotificationChannel{std::move(*id), std::move(*name),
                                                             description->value_or(""),
                                                             static_cast<int>(importance->value_or(3))});
  if (!made) return std::unexpected(made.error());
  return nullptr;
}

Answer delete_channel(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  auto id = call.arguments().text("id");
  if (!id) return std::unexpected(id.error());
  // The model's result is the answer itself, unlike create_channel, which answers null.
  return notes->delete_channel(call.caller.window_label, *id);
}

Answer list_channels(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  json list = json::array();
  for (const desktop::NotificationChannel& c : notes->list_channels(call.caller.window_label))
    list.push_back(json{{"id", c.id}, {"name", c.name}, {"description", c.description}, {"importance", c.importance}});
  return list;
}

// "types": [{id, actions: [{id, title}]}]. "default" is the click on the
// notification itself, never a button.
std::expected<std::vector<desktop::NotificationActionType>, Error> action_types_arg(
    const Args& read, const desktop::NotificationLimits& limits) {
  // Reads the whole list or nothing: the first wrong type or action ends it with an error, and the
  // types read so far are dropped.
  const json* types = read.member("types");
  if (types == nullptr) return std::unexpected(read.error("missing required key", "types"));
  if (!types->is_array()) return std::unexpected(read.error("expected an array for key", "types"));
  std::vector<desktop::NotificationActionType> out;
  for (const json& type : *types) {
    const Args one(read.operation(), type);
    auto id = one.text("id");
    // The detailed error from reading the id is not passed on; the message names "types", the key
    // the page actually sent.
    if (!id || !valid_key(*id))
      return std::unexpected(read.error("expected objects with an id and actions for key", "types"));
    const json* actions = one.member("actions");
    // The null test must come first, as the others use the pointer. An empty array is accepted and
    // gives a type without buttons.
    if (actions == nullptr || !actions->is_array() || actions->size() > limits.max_actions_per_type)
      return std::unexpected(read.error("expected objects with an id and at most 8 actions for key", "types"));
    desktop::NotificationActionType made{std::move(*id), {}};
    for (const json& action : *actions) {
      const Args a(read.operation(), action);
      auto key = a.text("id");
      auto title = a.text("title");
      // The order matters: key and title are known to hold values before they are dereferenced.
      // One action {"id": "yes", "title": "Yes"} passes, while the same title under the id
      // "default" is refused.
      if (!key || !title || !valid_key(*key) || *key == "default" || title->size() > kMaxLabelBytes)
        return std::unexpected(read.error("expected actions with an id and a title for key", "types"));
      // Added in the order the page listed them.
      made.actions.emplace_back(std::move(*key), std::move(*title));
    }
    out.push_back(std::move(made));
  }
  return out;
}

Answer register_action_types(OperationCall& call) {
  desktop::PageNotifications* notes = notifications(call);
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  auto types = action_types_arg(call.arguments(), notes->limits());
  if (!types) return std::unexpected(types.error());
  // Reached only with a fully read list, so a mistake in the arguments leaves the page's
  // registered types as they were.
  auto registered = notes->register_action_types(call.caller.window_label, std::move(*types));
  if (!registered) return std::unexpected(registered.error());
  return nullptr;
}

// The one event of notifications: "action", {id, action, extra}.
Answer listen(OperationCall& call) {
  // Works with the event hub and not with PageNotifications, so it neither anchors the page nor
  // asks whether notifications are installed.
  auto event = call.arguments().text("event");
  if (!event) return std::unexpected(event.error());
  // Checked before the hub is called, so a misspelled event is an error and not a listener that
  // waits for something that is not sent.
  if (*event != desktop::kNotificationActionEvent)
    return std::unexpected(bad_argument(call.name, "event", "unknown notification event for key"));
  return call.targets.events.listen(call.caller.window_label, Channel::Notification, *event);
}

using Notes = desktop::PageNotifications;

// The permission query, the permission request and notify are granted a
// second time, by the permission for alerts.
constexpr std::string_view kAlerts = "allow-notification-alerts";
// Rows with kAlerts leave the field before it at its default. Only the first three have it;
// check_permissions and the other permission operations run the same function but come with the
// kind's own permission alone. unlisten is the handler shared with other kinds.
constexpr Operation kOperations[] = {
    {"notification.is_permission_granted", &granted_flag, {}, kAlerts},
    {"notification.request_permission", &granted, {}, kAlerts},
    {"notification.notify", &show_one<&Notes::notify, false>, {}, kAlerts},
    {"notification.permission_state", &granted},
    {"notification.check_permissions", &granted},
    {"notification.request_permissions", &granted},
    {"notification.schedule", &show_one<&Notes::schedule, true>},
    {"notification.batch", &batch},
    {"notification.cancel", &drop_ids<&Notes::cancel>},
    {"notification.cancel_all", &drop_all<&Notes::cancel_all>},
    {"notification.pending", &pending},
    {"notification.active", &active},
    {"notification.remove_active", &drop_ids<&Notes::remove_active>},
    {"notification.remove_all_active", &drop_all<&Notes::remove_all_active>},
    {"notification.create_channel", &create_channel},
    {"notification.delete_channel", &delete_channel},
    {"notification.list_channels", &list_channels},
    {"notification.register_action_types", &register_action_types},
    {"notification.listen", &listen},
    {"notification.unlisten", &unlisten_listener},
};

}  // namespace

// Built once on first use; later calls return the same object.
const Kind& notification_kind() {
  static const Kind kind{"notification", "allow-notifications", kOperations};
  return kind;
}

json notification_action_payload(const desktop::NotificationActionInvoked& action) {
  // The extra was kept as text while the notification was up and is parsed back here, so the page
  // receives the value it gave and not a string of JSON.
  return json{{"id", action.id}, {"action", action.action}, {"extra", extra_value(action.extra)}};
}

}  // namespace velquor::bridge
