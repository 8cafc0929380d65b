#include "platform/gtk/single_instance.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "base/exception_barrier.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {
namespace {

// Ends a later launch whose hand-over to the running shell takes too long.
//
// Both steps of the hand-over wait on the running shell: registering the id
// (GApplication asks the running instance for its actions, with D-Bus's
// default timeout of 25 s) and forwarding the command line (no limit at
// all). A shell that holds the name but never answers, such as a stopped
// one, would stall the later launch in either step, and the first step runs
// no main loop a timer could use. So a thread of its own keeps the one
// deadline for both and ends the process when it passes. Dropping the object
// before the deadline disarms it.
class HandOverDeadline {
 public:
  explicit HandOverDeadline(std::chrono::seconds limit)
      : thread_([limit](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          wake.wait_for(lock, stop, limit, [] { return false; });
          if (stop.stop_requested()) return;
          std::fputs("error while running Velquor Desktop: the running instance did not answer\n",
                     stderr);
          std::_Exit(1);
        }) {}

 private:
  std::jthread thread_;
};

// The application object: GApplication, plus the launch's activation token
// in the platform data that a later launch sends along with its command
// line, under the keys that GTK applications use.
struct LaunchApplication {
  GApplication parent;
};
struct LaunchApplicationClass {
  GApplicationClass parent;
};

void add_activation_token(GApplication* application, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(application)))
      ->add_platform_data(application, builder);
  for (const auto& [variable, key] : {std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"},
                                      std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"}}) {
    const char* token = g_getenv(variable);
    if (token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr))
      g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(token));
  }
}

GType launch_application_type() {
  static const GType type = g_type_register_static_simple(
      G_TYPE_APPLICATION, "VelquorLaunchApplication", sizeof(LaunchApplicationClass),
      +[](gpointer klass, gpointer) {
        G_APPLICATION_CLASS(klass)->add_platform_data = &add_activation_token;
      },
      sizeof(LaunchApplication), nullptr, GTypeFlags{});
  return type;
}

// The token a later launch sent, preferring the Wayland one.
std::string activation_token_of(GApplicationCommandLine* command_line) {
  GVariantPtr data(g_application_command_line_get_platform_data(command_line));
  if (!data) return {};
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const char* token = nullptr;
    if (g_variant_lookup(data.get(), key, "&s", &token) && token != nullptr && *token != '\0')
      return token;
  }
  return {};
}

}  // namespace

SingleInstance::SingleInstance(GObjectPtr<GApplication> app, SecondLaunchHandler handler,
                               BusLostHandler on_bus_lost)
    : app_(std::move(app)),
      handler_(std::move(handler)),
      on_bus_lost_(std::move(on_bus_lost)),
      command_line_(app_.get(), "command-line", G_CALLBACK(&on_command_line), this),
      closed_(g_application_get_dbus_connection(app_.get()), "closed", G_CALLBACK(&on_closed), this) {
  // The shared connection's default on losing the bus is to raise SIGTERM,
  // which ends the process without a word; the handler decides instead.
  g_dbus_connection_set_exit_on_close(g_application_get_dbus_connection(app_.get()), FALSE);
}

std::expected<std::variant<SingleInstance::Primary, SingleInstance::Forwarded>, std::string>
SingleInstance::start(const std::string& app_id, std::span<const std::string> launch_args,
                      SecondLaunchHandler handler, BusLostHandler on_bus_lost) {
  // Without a session bus GApplication quietly registers as a local,
  // non-unique application, and the shell would only fail later, at the tray,
  // with its windows already up. The bus is needed for both, so its absence
  // is found out here, before anything is made, with the reason attached.
  ErrorSlot bus_error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
  if (!bus) return std::unexpected("cannot reach the session bus: " + bus_error.message());

  if (!g_application_id_is_valid(app_id.c_str()))
    return std::unexpected("cannot register " + app_id + ": not a valid application id");
  auto app = GObjectPtr<GApplication>::adopt(G_APPLICATION(
      g_object_new(launch_application_type(), "application-id", app_id.c_str(), "flags",
                   G_APPLICATION_HANDLES_COMMAND_LINE, nullptr)));
  std::optional<HandOverDeadline> deadline(std::in_place,
                                           std::chrono::seconds(kForwardTimeoutSeconds));
  ErrorSlot error;
  if (!g_application_register(app.get(), nullptr, error.out()))
    return std::unexpected("cannot register " + app_id + " on the session bus: " + error.message());
  if (g_application_get_dbus_connection(app.get()) == nullptr)
    return std::unexpected("cannot register " + app_id + " on the session bus: no connection");

  if (!g_application_get_is_remote(app.get())) {
    deadline.reset();
    return Primary{std::unique_ptr<SingleInstance>(
        new SingleInstance(std::move(app), std::move(handler), std::move(on_bus_lost)))};
  }

  // A later launch: run the forwarding call, still within the deadline.
  std::vector<char*> argv;
  for (const auto& arg : launch_args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int status = g_application_run(app.get(), static_cast<int>(launch_args.size()), argv.data());
  deadline.reset();
  return Forwarded{status};
}

int SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                    gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  base::guarded("second launch", [&] {
    int argc = 0;
    GStrvPtr raw(g_application_command_line_get_arguments(command_line, &argc));
    std::vector<std::string> argv(raw.get(), raw.get() + argc);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    self->handler_(std::move(argv), cwd != nullptr ? cwd : "", activation_token_of(command_line));
  });
  return 0;
}

// A closed connection stays closed: GDBus never reconnects one, and a new
// connection to another bus would be another session.
void SingleInstance::on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  base::guarded("session bus lost", [&] {
    if (auto handler = std::exchange(self->on_bus_lost_, nullptr)) handler();
  });
}

}  // namespace velquor::platform::gtk
