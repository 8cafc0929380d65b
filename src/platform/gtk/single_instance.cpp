#include "platform/gtk/single_instance.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/callback_guard.hpp"

namespace velquor::platform::gtk {
namespace {

// GApplication's forwarding call waits for the running shell without a
// limit. A shell that holds the name but never answers would leave every
// later launch hanging, so a timer on the loop that waits gives up.
gboolean give_up_forwarding(gpointer) {
  std::fputs("error while running Velquor Desktop: the running instance did not answer\n", stderr);
  std::_Exit(1);
}

}  // namespace

SingleInstance::SingleInstance(GObjectPtr<GApplication> app, SecondLaunchHandler handler)
    : app_(std::move(app)),
      handler_(std::move(handler)),
      command_line_(app_.get(), "command-line", G_CALLBACK(&on_command_line), this) {}

std::expected<std::variant<SingleInstance::Primary, SingleInstance::Forwarded>, std::string>
SingleInstance::start(const std::string& app_id, std::span<const std::string> launch_args,
                      SecondLaunchHandler handler) {
  auto app = GObjectPtr<GApplication>::adopt(
      g_application_new(app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  ErrorSlot error;
  if (!g_application_register(app.get(), nullptr, error.out()))
    return std::unexpected("cannot register " + app_id + " on the session bus: " + error.message());

  if (!g_application_get_is_remote(app.get()))
    return Primary{std::unique_ptr<SingleInstance>(new SingleInstance(std::move(app), std::move(handler)))};

  // A later launch: run the forwarding call, bounded in time.
  std::vector<char*> argv;
  for (const auto& arg : launch_args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const guint timer = g_timeout_add_seconds(kForwardTimeoutSeconds, &give_up_forwarding, nullptr);
  const int status = g_application_run(app.get(), static_cast<int>(launch_args.size()), argv.data());
  g_source_remove(timer);
  return Forwarded{status};
}

int SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                    gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  guarded("second launch", [&] {
    int argc = 0;
    gchar** raw = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> argv(raw, raw + argc);
    g_strfreev(raw);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    self->handler_(std::move(argv), cwd != nullptr ? cwd : "");
  });
  return 0;
}

}  // namespace velquor::platform::gtk
