/*
 * Asks the desktop portal for a set of global shortcuts and turns its signals into presses and
 * releases for the handler. start() subscribes to those signals and then sets off a chain in which
 * each portal answer starts the next step: create_session(), on_session_created(), bind(),
 * on_bound(). Each of the two requests has its Response subscription in place before the call goes
 * out, since the call's own reply carries no result. Failures along the chain end in report(),
 * which passes on the first one.
 */
#include "platform/freedesktop/portal_shortcuts.hpp"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "base/lifeline.hpp"
#include "platform/freedesktop/portal_values.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kMissing =
    "global shortcuts are off: the desktop offers no GlobalShortcuts portal "
    "(org.freedesktop.portal.GlobalShortcuts on the session bus)";

// Errors that mean the portal, or this interface of it, is not there.
bool means_no_portal(const GError* error) {
  // Error codes are numbered per domain, so the code means nothing until the domain is known to
  // match.
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    // An unknown method, interface or object comes from a portal that is running but lacks this
    // interface; the two cases above mean that nobody owns the name at all.
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
      return true;
    default:
      return false;
  }
}

// Falls back to the shortcut's own code when it has no trigger in the portal's notation, so that a
// message can still name it.
std::string describe(const ports::Shortcut& shortcut) {
  return preferred_trigger(shortcut).value_or(std::string(shortcut.code));
}

}  // namespace

// The bus's callbacks find the state through a watch of its lifeline: one
// that comes after the owner is gone finds nothing.
struct PortalShortcuts::State {
  using Watch = base::Lifeline<State>::Watch;
  static void free_watch(gpointer data) { CallbackData<Watch>::destroy(data); }
  // Makes a separate heap copy of the watch for each registration. A signal subscription frees its
  // copy through free_watch, a method call's callback by taking it; lock() only looks and leaves
  // the copy in place.
  gpointer watch_data() { return CallbackData<Watch>::make(lifeline.watch()); }
  static State* lock(gpointer data) { return CallbackData<Watch>::of(data).get(); }

  GObjectPtr<GDBusConnection> bus;
  // Not changed after start(), so pointers to entries stay good while a signal is handled.
  std::vector<PortalShortcut> shortcuts;
  Handler handler;
  Unavailable unavailable;
  CancelOnDestroy cancellable;
  std::string unique_name;
  std::string session;  // the session's object path, once the portal made it
  unsigned next_token = 0;
  SignalSubscription request_subscription;  // the one Request being waited for
  SignalSubscription activated_subscription;
  SignalSubscription deactivated_subscription;
  bool reported = false;
  bool closed = false;
  // The ids the desktop bound, as its last BindShortcuts answer said.
  std::set<std::string, std::less<>> bound_ids;

  // Tells the owner once at most. The flag is set before the callback runs, so a failure reported
  // from within it is dropped as well.
  void report(const std::string& reason) {
    if (reported || !unavailable) return;
    reported = true;
    unavailable(reason);
  }

  // Runs before the session exists, so that no signal can slip by between the session's creation
  // and the subscription. Until the session's path is known, on_shortcut_signal() drops whatever
  // comes.
  void subscribe_session_signals() {
    auto on_signal = +[](GDBusConnection*, const char*, const char*, const char*,
                         const char* signal, GVariant* parameters, gpointer data) {
      if (State* self = lock(data)) self->on_shortcut_signal(signal, parameters);
    };
    auto subscribe = [&](const char* signal) {
      return SignalSubscription(
          bus.get(), g_dbus_connection_signal_subscribe(bus.get(), kPortalName, kInterface, signal,
                                                        kPortalPath, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                                        watch_data(), &free_watch));
    };
    activated_subscription = subscribe("Activated");
    deactivated_subscription = subscribe("Deactivated");
  }

  void on_shortcut_signal(const char* signal, GVariant* parameters) {
    // The type is checked first because g_variant_get() requires a value that fits its format
    // string.
    if (session.empty() || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session_path = nullptr;
    const char* id = nullptr;
    guint64 timestamp = 0;
    GVariant* raw_options = nullptr;
    // The two strings are borrowed from the parameters, while "@a{sv}" yields a new reference,
    // which `options` takes over and releases.
    g_variant_get(parameters, "(&o&st@a{sv})", &session_path, &id, &timestamp, &raw_options);
    GVariantPtr options(raw_options);
    // The subscription filters by the portal's path and not by session, so signals of another
    // session are sorted out here.
    if (session != session_path) return;
    const PortalShortcut* bound = nullptr;
    for (const PortalShortcut& entry : shortcuts)
      if (entry.id == id) bound = &entry;
    if (bound == nullptr || !handler) return;
    if (std::strcmp(signal, "Activated") == 0) {
      // Stays null when the option is absent or not a string, and the handler then gets an empty
      // token. Otherwise it points into `options`, which outlives the handler's call.
      const char* token = nullptr;
      g_variant_lookup(options.get(), "activation_token", "&s", &token);
      handler(bound->shortcut, ports::KeyState::Pressed, token != nullptr ? token : "");
    } else if (std::strcmp(signal, "Deactivated") == 0) {
      handler(bound->shortcut, ports::KeyState::Released, "");
    }
  }

  // Subscribes to the Response of the Request the next call will make, and
  // returns that call's handle token. Portals since the interface's first
  // version put the Request at the path the token names, so the
  // subscription is in place before the answer can come.
  std::string expect_response(void (State::*on_response)(guint32, GVariant*)) {
    // A new token for each request keeps their answers apart: CreateSession gets "velquor1" and
    // BindShortcuts "velquor2", so a late Response to the first cannot match the second's path.
    const std::string token = "velquor" + std::to_string(++next_token);
    const std::string path = portal_object_path("request", unique_name, token);
    forget_request();
    // The subscription has room for a single data pointer, so the watch and the method that takes
    // the answer travel together.
    struct Pending {
      Watch state;
      void (State::*on_response)(guint32, GVariant*);
    };
    request_subscription = SignalSubscription(bus.get(), g_dbus_connection_signal_subscribe(
        bus.get(), kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*,
            GVariant* parameters, gpointer data) {
          auto* pending = &CallbackData<Pending>::of(data);
          State* self = pending->state.get();
          // A Response of another shape is ignored and the subscription stays, so a well-formed
          // one can still be taken.
          if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
          guint32 code = 0;
          GVariant* raw_results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
          GVariantPtr results(raw_results);
          // Unsubscribing may free `pending`; what it says is read first.
          const auto on_response = pending->on_response;
          // Must come before the handler: on_session_created() goes on to bind(), which stores a
          // new subscription in the same member. Forgetting afterwards would drop that one, and
          // the answer to BindShortcuts would never be seen.
          self->forget_request();
          ((*self).*on_response)(code, results.get());
        },
        CallbackData<Pending>::make(lifeline.watch(), on_response), &CallbackData<Pending>::destroy));
    return token;
  }

  void forget_request() { request_subscription.reset(); }

  // A call whose reply is only the Request's path; its failure ends here.
  void call(const char* method, GVariant* parameters) {
    // GIO checks the reply against "(o)" and turns any other type into an error, so a reply that
    // is not null is known to be a path. The timeout of -1 is GDBus's default.
    g_dbus_connection_call(
        bus.get(), kPortalName, kPortalPath, kInterface, method, parameters,
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // GIO runs this callback once for the call, cancelled or not, so the watch is taken and
          // freed here on each way out.
          const auto watch = CallbackData<Watch>::take(data);
          ErrorSlot error;
          GVariantPtr reply(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
          State* self = watch->get();
          if (!self || reply) return;  // the answer comes as the Response signal
          if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          // The call failed, so no Response is expected any more.
          self->forget_request();
          self->report(means_no_portal(error.get())
                           ? std::string(kMissing)
                           : "global shortcuts are off: the GlobalShortcuts portal failed: " +
                                 error.message());
        },
        watch_data());
  }

  // The token sent as "handle_token" has to be the one expect_response() built its path from; with
  // a different one the answer would arrive at a path nobody listens to. g_variant_new() uses up
  // the builder, so it needs no clearing.
  void create_session() {
    const std::string token = expect_response(&State::on_session_created);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string("velquor_shortcuts"));
    call("CreateSession", g_variant_new("(a{sv})", &options));
  }

  void on_session_created(guint32 code, GVariant* results) {
    const char* handle = nullptr;
    // Published as a string; some portals send an object path.
    if (code == 0 && !g_variant_lookup(results, "session_handle", "&s", &handle))
      g_variant_lookup(results, "session_handle", "&o", &handle);
    // The path is checked because bind() packs it as an "o" value, which GVariant accepts only for
    // a valid object path.
    if (code != 0 || handle == nullptr || !g_variant_is_object_path(handle)) {
      report("global shortcuts are off: the desktop refused a GlobalShortcuts portal session");
      return;
    }
    // Copied, since `handle` points into results that go after this callback. From here on
    // shortcut signals are accepted and close() has a session to end.
    session = handle;
    bind();
  }

  // Offers the whole list in one call. A shortcut without a preferred trigger is still offered,
  // with its description alone.
  void bind() {
    const std::string token = expect_response(&State::on_bound);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const PortalShortcut& entry : shortcuts) {
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description",
                            g_variant_new_string(std::string(entry.description).c_str()));
      if (auto trigger = preferred_trigger(entry.shortcut))
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(trigger->c_str()));
      g_variant_builder_add(&list, "(sa{sv})", std::string(entry.id).c_str(), &properties);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    call("BindShortcuts",
         g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, "", &options));
  }

  // A refusal, or an answer without a usable list, leaves the set empty, so that every shortcut
  // counts as missing. If A, B and C were asked for and the desktop bound B, the single report
  // names A and C, and holds() is true for B.
  void on_bound(guint32 code, GVariant* results) {
    std::set<std::string> bound;
    GVariant* raw_list = nullptr;
    if (code == 0 && g_variant_lookup(results, "shortcuts", "@a(sa{sv})", &raw_list)) {
      GVariantPtr list(raw_list);
      GVariantIter iter;
      g_variant_iter_init(&iter, list.get());
      // The id is borrowed from the list, so the set keeps its own copy; the null skips each
      // entry's properties.
      const char* id = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) bound.insert(id);
    }
    bound_ids.clear();
    bound_ids.insert(bound.begin(), bound.end());
    std::string missing;
    for (const PortalShortcut& entry : shortcuts) {
      if (bound.contains(std::string(entry.id))) continue;
      if (!missing.empty()) missing += ", ";
      missing += describe(entry.shortcut);
    }
    if (!missing.empty())
      report("global shortcuts are off for " + missing +
             ": the desktop did not bind them through the GlobalShortcuts portal");
  }

  // Stops listening before it ends the session, so the handler gets nothing more. The Close call
  // is given neither the state's cancellable nor a callback, because the state is destroyed right
  // afterwards and would otherwise cancel it. Without a session there is nothing to send.
  void close() {
    if (closed) return;
    closed = true;
    forget_request();
    activated_subscription.reset();
    deactivated_subscription.reset();
    // Fire and forget: nothing waits for the portal to acknowledge.
    if (!session.empty())
      g_dbus_connection_call(bus.get(), kPortalName, session.c_str(), kSessionInterface, "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                             nullptr);
  }

  // Last, so that it ends before anything else of the state goes.
  base::Lifeline<State> lifeline{*this};
};

// Returns an object even when there is no usable bus. In that case `unavailable` runs before this
// function returns, so it must not count on the caller having the pointer yet; later failures
// arrive from the bus callbacks.
std::unique_ptr<PortalShortcuts> PortalShortcuts::start(GDBusConnection* connection,
                                                        std::span<const PortalShortcut> shortcuts,
                                                        Handler handler, Unavailable unavailable) {
  auto state = std::make_unique<State>();
  state->bus = GObjectPtr<GDBusConnection>::retain(connection);
  state->shortcuts.assign(shortcuts.begin(), shortcuts.end());
  state->handler = std::move(handler);
  state->unavailable = std::move(unavailable);
  // Stays valid after the move below, which hands over the pointer and leaves the State where it
  // is.
  State& started = *state;
  std::unique_ptr<PortalShortcuts> portal(new PortalShortcuts(std::move(state)));
  const char* unique_name = connection != nullptr ? g_dbus_connection_get_unique_name(connection)
                                                  : nullptr;
  if (unique_name == nullptr) {
    started.report(kMissing);
    return portal;
  }
  started.unique_name = unique_name;
  // Signals first, then the session, for the reason given at subscribe_session_signals().
  started.subscribe_session_signals();
  started.create_session();
  return portal;
}

PortalShortcuts::PortalShortcuts(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Closes while the state is whole, as close() needs the bus and the session path.
PortalShortcuts::~PortalShortcuts() { state_->close(); }

// True once the desktop's answer has named the shortcut's id. Before that answer `bound_ids` is
// empty, so the result is false even for a shortcut that was asked for.
bool PortalShortcuts::holds(const ports::Shortcut& shortcut) const {
  if (state_->closed) return false;
  for (const PortalShortcut& entry : state_->shortcuts)
    if (entry.shortcut == shortcut && state_->bound_ids.contains(entry.id)) return true;
  return false;
}

}  // namespace velquor::platform::freedesktop
