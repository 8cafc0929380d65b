/*
 * Starts the desktop services one after another on a half-built DesktopServices, so an early
 * return on failure destroys whatever was already started. The tray follows through add_tray,
 * after which the notifier is handed a raw pointer to an icon the same struct owns. Failures
 * travel up as text for report_fatal_start.
 */
#include "platform/win32/desktop_services.hpp"

#include <string>

#include "app/startup.hpp"
#include "base/diagnostics.hpp"

namespace velquor::platform::win32 {

int report_fatal_start(std::string_view description) {
  base::write_error_line(std::string(app::kFatalPrefix) + std::string(description));
  return app::kFatalStatus;
}

// Members are destroyed in reverse order of declaration, so the tray dies while the notifier still
// exists. The notifier is null when start-up failed before creating it.
DesktopServices::~DesktopServices() {
  // The notifier must not reach for the icon while it goes.
  if (notifier) notifier->attach_tray(nullptr);
}

std::expected<void, std::string> DesktopServices::add_tray(TrayIcon::Options options,
                                                           TrayIcon::MenuHandler on_menu,
                                                           TrayIcon::IconHandler on_icon) {
  auto created = TrayIcon::create(std::move(options), std::move(on_menu), std::move(on_icon));
  if (!created) return std::unexpected(created.error());
  // Until add() succeeds the icon belongs to the local owner, so a failure destroys it and the
  // notifier never sees it.
  if (auto added = (*created)->add(); !added) return added;
  tray = std::move(*created);
  notifier->attach_tray(tray.get());
  return {};
}

std::expected<std::variant<std::unique_ptr<DesktopServices>, LaterLaunch>, std::string>
start_desktop_services(StartOptions options) {
  auto services = std::make_unique<DesktopServices>();
  services->toasts = std::make_unique<WinRtToastService>();
  auto notifier = Win32Notifier::create(*services->toasts);
  if (!notifier) return std::unexpected(notifier.error());
  services->notifier = std::move(*notifier);
  services->opener = std::make_unique<ShellOpener>();

  auto instance = SingleInstance::start({options.app_id, options.answer_timeout}, options.launch,
                                        std::move(options.on_second_launch));
  if (!instance) return std::unexpected(instance.error());
  // This is a success value, not an error; the services built above are destroyed on return.
  if (std::holds_alternative<SingleInstance::HandedOver>(*instance)) return LaterLaunch{};
  services->instance = std::move(std::get<std::unique_ptr<SingleInstance>>(*instance));

  // A later launch must have left by now: the running instance holds these combinations, and
  // registering them again would be refused as a fatal error.
  auto shortcuts = GlobalShortcuts::register_all(desktop::kShortcuts, std::move(options.on_shortcut));
  if (!shortcuts) return std::unexpected(shortcuts.error());
  services->shortcuts = std::move(*shortcuts);
  return services;
}

}  // namespace velquor::platform::win32
