#include "platform/freedesktop/dbus_notifier.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/exception_barrier.hpp"
#include "desktop/notification_request.hpp"
#include "platform/common/notification_markup.hpp"
#include "platform/common/notification_queue.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long one call may stay unanswered before it is given up and the next
// notification goes out. Long, because a toast given up here can no longer
// be closed again if the service shows it later; a service that leaves the
// bus ends its calls at once anyway (the bus answers them with an error).
constexpr int kCallTimeoutMs = 10 * 60 * 1000;

using Clock = NotificationQueue::Clock;

GObjectPtr<GDBusConnection> session_bus() {
  ErrorSlot error;
  // At start-up, before the loop runs: the shared connection is needed by
  // the single instance and the tray as well.
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  // The shell outlives its notification service: losing the bus must not end
  // the process, which is what the shared connection would do by default.
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

}  // namespace

// The bus side of the notifier: carries the queue's calls to the service and
// the service's answers and signals back to the queue. Main thread only.
class DBusNotifier::State final : public NotificationQueue::Service {
 public:
  using Watch = base::Lifeline<State>::Watch;

  State(MainLoopQueue& main_loop, RunClick run_click)
      : main_loop_(main_loop),
        run_click_(std::move(run_click)),
        bus_(session_bus()),
        queue_(*this, bus_ ? NotificationBus::Reached : NotificationBus::Missing) {
    if (bus_) listen();
  }
  ~State() override { stop(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  Watch watch() const { return lifeline_.watch(); }

  void push(NotificationJob job) {
    queue_.push(std::move(job), Clock::now());
    follow_deadline();
  }
  void close_page_note(std::uint32_t id) { queue_.close_page_note(id); }

  void ask_capabilities() override;
  void notify(NotificationLane lane, const desktop::NotificationRequest& request, bool with_actions,
              bool body_markup) override;
  void close(std::uint32_t id) override;

 private:
  // What GLib holds as user data of a signal, a watch or a timer: freed by
  // GLib.
  gpointer watch_data() const { return CallbackData<Watch>::make(watch()); }
  static void free_watch(gpointer data) { CallbackData<Watch>::destroy(data); }
  static State* owner_of(gpointer data) { return CallbackData<Watch>::of(data).get(); }

  void listen();
  void stop();
  // Arms the timer for the queue's deadline, or removes it when there is none.
  void follow_deadline();
  void on_signal(const char* signal, GVariant* parameters);
  void on_capabilities(GDBusConnection* bus, GAsyncResult* result);
  void on_notify_reply(GDBusConnection* bus, GAsyncResult* result, NotificationLane lane);
  void on_deadline();

  MainLoopQueue& main_loop_;
  const RunClick run_click_;
  GObjectPtr<GDBusConnection> bus_;  // null when no session bus could be reached
  CancelOnDestroy cancellable_;
  NameWatch name_watch_;
  SignalSubscription action_subscription_;
  SignalSubscription closed_subscription_;
  SignalSubscription token_subscription_;
  // The ActivationToken the service sent for a notification, just before
  // its ActionInvoked: the token that lets the click bring a window forward.
  std::optional<std::pair<std::uint32_t, std::string>> activation_token_;
  NotificationQueue queue_;
  SourceId deadline_timer_;
  std::optional<Clock::time_point> armed_for_;
  // Last: ends first, before anything a callback could reach.
  base::Lifeline<State> lifeline_{*this};
};

void DBusNotifier::State::listen() {
  auto on_signal = +[](GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, gpointer data) {
    base::guarded("notification signal", [&] {
      if (State* self = owner_of(data)) self->on_signal(signal, parameters);
    });
  };
  // Subscribed from the main thread, so the signals arrive on the main loop.
  auto subscribe = [&](const char* signal) {
    return SignalSubscription(
        bus_.get(), g_dbus_connection_signal_subscribe(bus_.get(), kService, kInterface, signal, kPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_signal, watch_data(),
                                                       &free_watch));
  };
  action_subscription_ = subscribe("ActionInvoked");
  closed_subscription_ = subscribe("NotificationClosed");
  token_subscription_ = subscribe("ActivationToken");

  name_watch_ = NameWatch(g_bus_watch_name_on_connection(
      bus_.get(), kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char* name_owner, gpointer data) {
        base::guarded("notification service appeared", [&] {
          if (State* self = owner_of(data)) self->queue_.owner_changed(name_owner != nullptr ? name_owner : "");
        });
      },
      +[](GDBusConnection*, const char*, gpointer data) {
        base::guarded("notification service vanished", [&] {
          if (State* self = owner_of(data)) self->queue_.owner_changed("");
        });
      },
      watch_data(), &free_watch));
}

void DBusNotifier::State::stop() {
  deadline_timer_.reset();
  token_subscription_.reset();
  closed_subscription_.reset();
  action_subscription_.reset();
  name_watch_.reset();
}

void DBusNotifier::State::on_signal(const char* signal, GVariant* parameters) {
  guint32 id = 0;
  if (std::strcmp(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    std::string token;
    if (activation_token_ && activation_token_->first == id) token = std::move(activation_token_->second);
    activation_token_.reset();
    // Run outside the bus's dispatch: a toast's handler queues window work,
    // whose focus request takes the click's activation token along, and a
    // page's handler may ask for its note to be closed.
    auto invoked = queue_.action_invoked(id, key != nullptr ? key : "", Clock::now());
    if (auto* click = std::get_if<NotificationQueue::ToastClicked>(&invoked)) {
      main_loop_.post([run = run_click_, handler = std::move(click->handler), token = std::move(token)] {
        run(token, handler);
      });
    } else if (auto* action = std::get_if<NotificationQueue::PageActionInvoked>(&invoked)) {
      main_loop_.post([handler = std::move(action->handler), key = std::move(action->key)] { handler(key); });
    }
  } else if (std::strcmp(signal, "ActivationToken") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    activation_token_.emplace(id, token);
  } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
    queue_.closed(id);
  }
}

void DBusNotifier::State::ask_capabilities() {
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const auto watch = CallbackData<Watch>::take(data);
        base::guarded("notification capabilities", [&] {
          if (State* self = watch->get()) self->on_capabilities(G_DBUS_CONNECTION(source), result);
        });
      },
      CallbackData<Watch>::make(watch()));
}

void DBusNotifier::State::on_capabilities(GDBusConnection* bus, GAsyncResult* result) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(bus, result, error.out()));
  std::optional<NotificationCapabilities> learnt;
  if (reply) {
    learnt.emplace();
    GVariantIter* raw_names = nullptr;
    g_variant_get(reply.get(), "(as)", &raw_names);
    GVariantIterPtr names(raw_names);
    const char* name = nullptr;
    while (g_variant_iter_next(names.get(), "&s", &name)) {
      if (std::strcmp(name, "actions") == 0) learnt->actions = true;
      if (std::strcmp(name, "body-markup") == 0) learnt->body_markup = true;
    }
  }
  queue_.capabilities_answered(learnt, Clock::now());
  follow_deadline();
}

void DBusNotifier::State::notify(NotificationLane lane, const desktop::NotificationRequest& request,
                                 bool with_actions, bool body_markup) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (with_actions) {
    for (const desktop::NotificationAction& action : request.actions) {
      g_variant_builder_add(&actions, "s", action.id.c_str());
      g_variant_builder_add(&actions, "s", action.label.c_str());
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!request.desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(request.desktop_entry.c_str()));
  if (request.urgency) g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(*request.urgency));
  if (request.suppress_sound)
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  const std::string body = body_markup ? escape_body_markup(request.body) : request.body;
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", request.app_name.c_str(), 0u, "",
                                       request.summary.c_str(), body.c_str(), &actions, &hints,
                                       request.expire_timeout_ms);
  struct Call {
    Watch state;
    NotificationLane lane;
  };
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const auto call = CallbackData<Call>::take(data);
        base::guarded("notification reply", [&] {
          if (State* self = call->state.get()) self->on_notify_reply(G_DBUS_CONNECTION(source), result, call->lane);
        });
      },
      CallbackData<Call>::make(watch(), lane));
}

void DBusNotifier::State::on_notify_reply(GDBusConnection* bus, GAsyncResult* result, NotificationLane lane) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(bus, result, error.out()));
  std::optional<std::uint32_t> id;
  if (reply) {
    guint32 shown = 0;
    g_variant_get(reply.get(), "(u)", &shown);
    id = shown;
  }
  queue_.notify_answered(lane, id, Clock::now());
  follow_deadline();
}

void DBusNotifier::State::close(std::uint32_t id) {
  // No reply is wanted; sent before the next notification, so the service
  // closes a late toast before it shows the fallback.
  g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void DBusNotifier::State::follow_deadline() {
  const auto due = queue_.deadline();
  if (due == armed_for_ && (deadline_timer_ || !due)) return;
  deadline_timer_.reset();
  armed_for_ = due;
  if (!due) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
  const guint interval = wait.count() > 0 ? static_cast<guint>(wait.count()) : 0;
  deadline_timer_ = SourceId(g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      +[](gpointer data) -> gboolean {
        base::guarded("notification deadline", [&] {
          if (State* self = owner_of(data)) self->on_deadline();
        });
        return G_SOURCE_REMOVE;
      },
      watch_data(), &free_watch));
}

void DBusNotifier::State::on_deadline() {
  deadline_timer_.fired();
  armed_for_.reset();
  queue_.time_passed(Clock::now());
  follow_deadline();
}

DBusNotifier::DBusNotifier(std::string desktop_entry, MainLoopQueue& main_loop, RunClick run_click)
    : state_(std::make_unique<State>(main_loop, std::move(run_click))),
      main_loop_(main_loop),
      watch_(state_->watch()),
      desktop_entry_(std::move(desktop_entry)) {}

DBusNotifier::~DBusNotifier() = default;

void DBusNotifier::show_plain(const ports::PlainNotification& note) {
  PlainJob job{desktop::notification_request(note, desktop_entry_)};
  main_loop_.post([watch = watch_, job = std::move(job)]() mutable {
    if (State* state = watch.get()) state->push(std::move(job));
  });
}

void DBusNotifier::show_toast(const ports::Toast& toast, ClickHandler on_click, OutcomeHandler on_outcome) {
  ToastJob job{desktop::notification_request(toast), std::move(on_click), std::move(on_outcome)};
  main_loop_.post([watch = watch_, job = std::move(job)]() mutable {
    if (State* state = watch.get()) state->push(std::move(job));
  });
}

void DBusNotifier::show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action,
                                  Closed on_closed) {
  PageNoteJob job{desktop::notification_request(note, desktop_entry_), std::move(on_shown), std::move(on_action),
                  std::move(on_closed)};
  // On the main thread already, but queued all the same: the callbacks must
  // never run inside this call.
  main_loop_.post([watch = watch_, job = std::move(job)]() mutable {
    if (State* state = watch.get()) state->push(std::move(job));
  });
}

void DBusNotifier::close_page_note(std::uint32_t id) {
  main_loop_.post([watch = watch_, id] {
    if (State* state = watch.get()) state->close_page_note(id);
  });
}

}  // namespace velquor::platform::freedesktop
