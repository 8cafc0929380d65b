#include "platform/gtk/dbus_notifier.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string_view>
#include <vector>
#include <optional>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/exception_barrier.hpp"
#include "desktop/notification_request.hpp"
#include "platform/common/notification_clicks.hpp"
#include "platform/common/notification_lanes.hpp"
#include "platform/common/notification_markup.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/activation_scope.hpp"

namespace velquor::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A toast not answered this long after it was sent counts as refused.
constexpr guint kAnswerDeadlineMs = 3000;
// How long one call may stay unanswered before it is given up and the next
// notification goes out. Long, because a toast given up here can no longer
// be closed again if the service shows it later; a service that leaves the
// bus ends its calls at once anyway (the bus answers them with an error).
constexpr int kCallTimeoutMs = 10 * 60 * 1000;
// Click handlers of toasts the service never reports closed.
constexpr auto kClickLifetime = std::chrono::milliseconds(desktop::kLongToastMs) + std::chrono::minutes(10);
constexpr std::size_t kMaxClickHandlers = 256;
// The shell's own notifications waiting for the service. The alerts wait in
// their own queue and come here one at a time, so this only guards against a
// runaway caller.
constexpr std::size_t kMaxWaiting = 64;
// Pages' notifications waiting for the service, all pages together; each
// page is bounded before it gets here (desktop::PageNotifications).
constexpr std::size_t kMaxWaitingPages = 64;
// Page notifications whose actions and closing are followed.
constexpr std::size_t kMaxPageNotes = 512;

}  // namespace

struct DBusNotifier::State : std::enable_shared_from_this<DBusNotifier::State> {
  enum class Kind { Plain, Toast, Page };
  struct Job {
    Kind kind = Kind::Plain;
    desktop::NotificationRequest request;
    ClickHandler on_click;
    OutcomeHandler on_outcome;
    bool settled = false;
    // A page's notification only.
    ports::PageNotifier::Shown on_shown;
    ports::PageNotifier::Action on_action;
    ports::PageNotifier::Closed on_closed;
  };
  struct PageNoteHandlers {
    ports::PageNotifier::Action on_action;
    ports::PageNotifier::Closed on_closed;
  };
  struct Capabilities {
    bool actions = false;
    bool body_markup = false;
  };
  // What GLib holds as user data: a weak reference, freed by GLib.
  using Weak = std::weak_ptr<State>;
  static void free_weak(gpointer data) { CallbackData<Weak>::destroy(data); }
  gpointer weak_data() { return CallbackData<Weak>::make(weak_from_this()); }
  static std::shared_ptr<State> lock(gpointer data) { return CallbackData<Weak>::of(data).lock(); }

  State(std::string entry, MainThreadQueue& queue)
      : desktop_entry(std::move(entry)), main_thread(queue) {}

  const std::string desktop_entry;
  MainThreadQueue& main_thread;
  GObjectPtr<GDBusConnection> bus;  // null when no session bus could be reached
  GObjectPtr<GCancellable> cancellable;
  NameWatch name_watch;
  SignalSubscription action_subscription;
  SignalSubscription closed_subscription;
  SignalSubscription token_subscription;
  // The ActivationToken the service sent for a notification, just before
  // its ActionInvoked: the token that lets the click bring a window forward.
  std::optional<std::pair<std::uint32_t, std::string>> activation_token;

  // The service: its owner, bumped generation on every change, and what it
  // can do, learnt once per owner.
  std::string owner;
  std::uint64_t generation = 0;
  std::optional<Capabilities> capabilities;
  bool asking_capabilities = false;

  // The shell's own notifications and the pages' ones, each lane with its
  // own call to the service: a lane's current job is waiting for the
  // capabilities, or has its Notify call out (out(lane)).
  NotificationLanes<Job> lanes{kMaxWaiting, kMaxWaitingPages};
  bool alert_out = false;
  bool page_out = false;
  bool& out(NotificationLane lane) { return lane == NotificationLane::Alerts ? alert_out : page_out; }
  static NotificationLane lane_of(const Job& job) {
    return job.kind == Kind::Page ? NotificationLane::Pages : NotificationLane::Alerts;
  }
  SourceId deadline;  // the current toast's answer deadline
  NotificationClicks clicks{kClickLifetime, kMaxClickHandlers};
  // Shown page notifications by the service's id, and the order they came.
  std::map<std::uint32_t, PageNoteHandlers> page_notes;
  std::deque<std::uint32_t> page_order;

  void start();
  void stop();
  void enqueue(Job job);
  void process();
  void ask_capabilities();
  void send_notify(NotificationLane lane, Job& job, const Capabilities& capabilities);
  void refuse(Job& job);
  // Takes the lane's current job out; an alert's answer deadline goes with it.
  std::optional<Job> take(NotificationLane lane) {
    if (lane == NotificationLane::Alerts) disarm_deadline();
    return lanes.finish(lane);
  }
  void arm_deadline();
  void disarm_deadline();
  void settle(Job& job, ports::ToastOutcome outcome);
  void withdraw(std::uint32_t id);
  void owner_changed(std::string new_owner);

  void on_capabilities(GAsyncResult* result, std::uint64_t asked_generation);
  void on_notify_reply(GAsyncResult* result, NotificationLane lane, std::uint64_t sent_generation);
  void on_deadline();
  void on_action_invoked(std::uint32_t id, std::string_view key);
  void page_shown(Job& job, std::optional<std::uint32_t> id);
  void page_closed(std::uint32_t id);
  void close_note(std::uint32_t id);
};

void DBusNotifier::State::start() {
  ErrorSlot error;
  // At start-up, before the loop runs: the shared connection is needed by
  // the single instance and the tray as well.
  bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return;
  // The shell outlives its notification service: losing the bus must not end
  // the process, which is what the shared connection would do by default.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());

  auto on_signal = +[](GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, gpointer data) {
    base::guarded("notification signal", [&] {
      auto self = lock(data);
      if (!self) return;
      guint32 id = 0;
      if (std::strcmp(signal, "ActionInvoked") == 0 &&
          g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        // A toast has one action, its click; a page's note has its own.
        const char* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        self->on_action_invoked(id, key != nullptr ? key : "");
      } else if (std::strcmp(signal, "ActivationToken") == 0 &&
                 g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const char* token = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &token);
        self->activation_token.emplace(id, token);
      } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
                 g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        g_variant_get(parameters, "(uu)", &id, nullptr);
        self->clicks.forget(id);
        self->page_closed(id);
      }
    });
  };
  // Subscribed from the main thread, so the signals arrive on the main loop.
  auto subscribe = [&](const char* signal) {
    return SignalSubscription(
        bus.get(), g_dbus_connection_signal_subscribe(bus.get(), kService, kInterface, signal, kPath,
                                                      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                                      weak_data(), &free_weak));
  };
  action_subscription = subscribe("ActionInvoked");
  closed_subscription = subscribe("NotificationClosed");
  token_subscription = subscribe("ActivationToken");

  // A restarted or replaced service may differ in what it can do, and its
  // ids start afresh; the owner's changes say when.
  name_watch = NameWatch(g_bus_watch_name_on_connection(
      bus.get(), kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char* name_owner, gpointer data) {
        base::guarded("notification service appeared", [&] {
          if (auto self = lock(data)) self->owner_changed(name_owner != nullptr ? name_owner : "");
        });
      },
      +[](GDBusConnection*, const char*, gpointer data) {
        base::guarded("notification service vanished", [&] {
          if (auto self = lock(data)) self->owner_changed("");
        });
      },
      weak_data(), &free_weak));
}

void DBusNotifier::State::stop() {
  disarm_deadline();
  if (!bus) return;
  g_cancellable_cancel(cancellable.get());
  action_subscription.reset();
  closed_subscription.reset();
  token_subscription.reset();
  name_watch.reset();
}

void DBusNotifier::State::owner_changed(std::string new_owner) {
  if (new_owner == owner) return;
  owner = std::move(new_owner);
  ++generation;
  capabilities.reset();
  // The old owner's notifications went with it, and the new one numbers its
  // own from the start.
  clicks.forget_all();
  auto notes = std::move(page_notes);
  page_notes.clear();
  page_order.clear();
  for (auto& [id, handlers] : notes)
    if (handlers.on_closed) base::guarded("page notification closed", [&] { handlers.on_closed(); });
}

void DBusNotifier::State::page_shown(Job& job, std::optional<std::uint32_t> id) {
  if (id) {
    if (page_notes.size() >= kMaxPageNotes && !page_order.empty()) {
      // Let the oldest go: it stays on the screen, unfollowed.
      const std::uint32_t oldest = page_order.front();
      page_order.pop_front();
      auto it = page_notes.find(oldest);
      if (it != page_notes.end()) {
        auto closed = std::move(it->second.on_closed);
        page_notes.erase(it);
        if (closed) base::guarded("page notification closed", [&] { closed(); });
      }
    }
    page_notes[*id] = PageNoteHandlers{std::move(job.on_action), std::move(job.on_closed)};
    page_order.push_back(*id);
  }
  auto shown = std::move(job.on_shown);
  if (shown) base::guarded("page notification shown", [&] { shown(id); });
}

void DBusNotifier::State::page_closed(std::uint32_t id) {
  auto it = page_notes.find(id);
  if (it == page_notes.end()) return;
  auto closed = std::move(it->second.on_closed);
  page_notes.erase(it);
  std::erase(page_order, id);
  if (closed) base::guarded("page notification closed", [&] { closed(); });
}

void DBusNotifier::State::close_note(std::uint32_t id) {
  if (!bus) return;
  withdraw(id);
}

void DBusNotifier::State::refuse(Job& job) {
  if (job.kind == Kind::Toast) settle(job, ports::ToastOutcome::Refused);
  if (job.kind == Kind::Page) page_shown(job, std::nullopt);
}

void DBusNotifier::State::enqueue(Job job) {
  if (auto full = lanes.push(lane_of(job), std::move(job))) {
    base::diagnose("notification queue full; a notification was dropped");
    refuse(*full);
    return;
  }
  process();
}

// Sends what can be sent now: one Notify at a time in each lane, the alerts'
// lane first, none while the capabilities are being asked for.
void DBusNotifier::State::process() {
  bool progressed = true;
  while (progressed && !asking_capabilities) {
    progressed = false;
    for (NotificationLane lane : NotificationLanes<Job>::kOrder) {
      if (asking_capabilities) return;
      if (out(lane) || !lanes.advance(lane)) continue;
      Job& job = *lanes.current(lane);
      if (job.kind == Kind::Toast && job.settled) {
        // Its deadline passed before it could be sent.
        take(lane);
        progressed = true;
        continue;
      }
      if (!bus || (job.kind == Kind::Toast && capabilities && !capabilities->actions)) {
        // Taken out first: the callbacks may queue more.
        Job refused = std::move(*take(lane));
        refuse(refused);
        progressed = true;
        continue;
      }
      if (!capabilities) {
        ask_capabilities();
        if (job.kind == Kind::Toast) arm_deadline();
        return;
      }
      send_notify(lane, job, *capabilities);
    }
  }
}

void DBusNotifier::State::ask_capabilities() {
  asking_capabilities = true;
  struct Call {
    Weak state;
    std::uint64_t generation;
  };
  g_dbus_connection_call(
      bus.get(), kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable.get(),
      +[](GObject*, GAsyncResult* result, gpointer data) {
        const auto call = CallbackData<Call>::take(data);
        base::guarded("notification capabilities", [&] {
          if (auto self = call->state.lock()) self->on_capabilities(result, call->generation);
        });
      },
      CallbackData<Call>::make(weak_from_this(), generation));
}

void DBusNotifier::State::on_capabilities(GAsyncResult* result, std::uint64_t asked_generation) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(bus.get(), result, error.out()));
  asking_capabilities = false;
  if (asked_generation != generation) {
    // Answered by an owner that has gone since: ask the new one.
    process();
    return;
  }
  if (!reply) {
    // No service, or it failed: the waiting notification goes on without
    // capabilities (a toast is refused, a plain one is still tried), and the
    // next one asks again.
    for (NotificationLane lane : NotificationLanes<Job>::kOrder) {
      Job* job = lanes.current(lane);
      if (job == nullptr || out(lane)) continue;
      if (job->kind == Kind::Toast) {
        Job refused = std::move(*take(lane));
        refuse(refused);
      } else {
        send_notify(lane, *job, Capabilities{});
      }
    }
    process();
    return;
  }
  Capabilities learnt;
  GVariantIter* raw_names = nullptr;
  g_variant_get(reply.get(), "(as)", &raw_names);
  GVariantIterPtr names(raw_names);
  const char* name = nullptr;
  while (g_variant_iter_next(names.get(), "&s", &name)) {
    if (std::strcmp(name, "actions") == 0) learnt.actions = true;
    if (std::strcmp(name, "body-markup") == 0) learnt.body_markup = true;
  }
  capabilities = learnt;
  process();
}

void DBusNotifier::State::send_notify(NotificationLane lane, Job& job, const Capabilities& capabilities) {
  // The request was decided in the core; only its wire form is made here.
  const desktop::NotificationRequest& request = job.request;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // A service without the "actions" capability shows a page's notification
  // all the same, without its buttons. (A toast is refused there before it
  // gets here.)
  if (job.kind != Kind::Page || capabilities.actions) {
    for (const desktop::NotificationAction& action : request.actions) {
      g_variant_builder_add(&actions, "s", action.id.c_str());
      g_variant_builder_add(&actions, "s", action.label.c_str());
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!request.desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(request.desktop_entry.c_str()));
  if (request.urgency)
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(*request.urgency));
  if (request.suppress_sound)
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  const std::string body = capabilities.body_markup ? escape_body_markup(request.body) : request.body;
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", request.app_name.c_str(), 0u, "", request.summary.c_str(),
                    body.c_str(), &actions, &hints, request.expire_timeout_ms);

  struct Call {
    Weak state;
    NotificationLane lane;
    std::uint64_t generation;
  };
  out(lane) = true;
  g_dbus_connection_call(
      bus.get(), kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable.get(),
      +[](GObject*, GAsyncResult* result, gpointer data) {
        const auto call = CallbackData<Call>::take(data);
        base::guarded("notification reply", [&] {
          if (auto self = call->state.lock()) self->on_notify_reply(result, call->lane, call->generation);
        });
      },
      CallbackData<Call>::make(weak_from_this(), lane, generation));
  if (job.kind == Kind::Toast && !job.settled && !deadline) arm_deadline();
}

void DBusNotifier::State::on_notify_reply(GAsyncResult* result, NotificationLane lane,
                                          std::uint64_t sent_generation) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(bus.get(), result, error.out()));
  out(lane) = false;
  // The deadline belonged to this call, which is answered now.
  if (lane == NotificationLane::Alerts) disarm_deadline();
  std::optional<Job> answered = lanes.finish(lane);
  if (!answered) {
    process();
    return;
  }
  Job job = std::move(*answered);
  if (job.kind == Kind::Page) {
    std::optional<std::uint32_t> id;
    if (reply) {
      guint32 shown_id = 0;
      g_variant_get(reply.get(), "(u)", &shown_id);
      if (sent_generation == generation) id = shown_id;
    }
    page_shown(job, id);
  }
  if (job.kind == Kind::Toast) {
    if (reply) {
      guint32 id = 0;
      g_variant_get(reply.get(), "(u)", &id);
      if (job.settled) {
        // Too late: the alert was shown the fallback way meanwhile.
        withdraw(id);
      } else {
        if (sent_generation == generation && job.on_click)
          clicks.add(id, std::move(job.on_click), NotificationClicks::Clock::now());
        settle(job, ports::ToastOutcome::Shown);
      }
    } else if (!job.settled) {
      settle(job, ports::ToastOutcome::Refused);
    }
  }
  process();
}

void DBusNotifier::State::withdraw(std::uint32_t id) {
  // No reply is wanted; sent before the next notification, so the service
  // closes the late toast before it shows the fallback.
  g_dbus_connection_call(bus.get(), kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void DBusNotifier::State::arm_deadline() {
  disarm_deadline();
  deadline = SourceId(g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAnswerDeadlineMs,
      +[](gpointer data) -> gboolean {
        base::guarded("notification deadline", [&] {
          if (auto self = lock(data)) self->on_deadline();
        });
        return G_SOURCE_REMOVE;
      },
      weak_data(), &free_weak));
}

void DBusNotifier::State::disarm_deadline() { deadline.reset(); }

void DBusNotifier::State::on_deadline() {
  deadline.fired();
  Job* current = lanes.current(NotificationLane::Alerts);
  if (current == nullptr || current->kind != Kind::Toast || current->settled) return;
  settle(*current, ports::ToastOutcome::Refused);
  // Not sent yet (the capabilities are still being asked for): it never
  // will be. Sent: it stays until the answer comes, to be closed again.
  if (!alert_out) lanes.finish(NotificationLane::Alerts);
  process();
}

void DBusNotifier::State::settle(Job& job, ports::ToastOutcome outcome) {
  if (job.settled) return;
  job.settled = true;
  if (&job == lanes.current(NotificationLane::Alerts)) disarm_deadline();
  if (outcome == ports::ToastOutcome::Refused) job.on_click = nullptr;
  OutcomeHandler handler = std::move(job.on_outcome);
  if (handler) base::guarded("toast outcome", [&] { handler(outcome); });
}

void DBusNotifier::State::on_action_invoked(std::uint32_t id, std::string_view key) {
  if (auto page = page_notes.find(id); page != page_notes.end()) {
    // Copied: the handler may lead to this note being closed meanwhile.
    auto on_action = page->second.on_action;
    const std::string action(key);
    if (on_action) main_thread.post([on_action = std::move(on_action), action] { on_action(action); });
    return;
  }
  auto handler = clicks.take(id, NotificationClicks::Clock::now());
  std::string token;
  if (activation_token && activation_token->first == id) token = std::move(activation_token->second);
  activation_token.reset();
  // Run outside the D-Bus dispatch: the handler queues window work, whose
  // focus request takes the click's activation token along.
  if (handler && *handler)
    main_thread.post([handler = std::move(*handler), token = std::move(token)] {
      ActivationScope scope(token);
      handler();
    });
}

DBusNotifier::DBusNotifier(std::string desktop_entry, MainThreadQueue& main_thread)
    : main_thread_(main_thread),
      state_(std::make_shared<State>(std::move(desktop_entry), main_thread)) {
  state_->start();
}

DBusNotifier::~DBusNotifier() { state_->stop(); }

void DBusNotifier::show_plain(const ports::PlainNotification& note) {
  State::Job job;
  job.kind = State::Kind::Plain;
  job.request = desktop::notification_request(note, state_->desktop_entry);
  main_thread_.post([weak = std::weak_ptr<State>(state_), job = std::move(job)]() mutable {
    if (auto state = weak.lock()) state->enqueue(std::move(job));
  });
}

void DBusNotifier::show_toast(const ports::Toast& toast, ClickHandler on_click,
                              OutcomeHandler on_outcome) {
  State::Job job;
  job.kind = State::Kind::Toast;
  job.request = desktop::notification_request(toast);
  job.on_click = std::move(on_click);
  job.on_outcome = std::move(on_outcome);
  main_thread_.post([weak = std::weak_ptr<State>(state_), job = std::move(job)]() mutable {
    if (auto state = weak.lock()) state->enqueue(std::move(job));
  });
}

}  // namespace velquor::platform::gtk

namespace velquor::platform::gtk {

void DBusNotifier::show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action, Closed on_closed) {
  State::Job job;
  job.kind = State::Kind::Page;
  job.request = desktop::notification_request(note, state_->desktop_entry);
  job.on_shown = std::move(on_shown);
  job.on_action = std::move(on_action);
  job.on_closed = std::move(on_closed);
  // On the main thread already, but queued all the same: the callbacks must
  // never run inside this call.
  main_thread_.post([weak = std::weak_ptr<State>(state_), job = std::move(job)]() mutable {
    if (auto state = weak.lock()) state->enqueue(std::move(job));
  });
}

void DBusNotifier::close_page_note(std::uint32_t id) {
  main_thread_.post([weak = std::weak_ptr<State>(state_), id] {
    if (auto state = weak.lock()) state->close_note(id);
  });
}

}  // namespace velquor::platform::gtk
