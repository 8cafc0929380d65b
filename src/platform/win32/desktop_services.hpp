#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/shortcuts.hpp"
#include "platform/win32/hotkeys.hpp"
#include "platform/win32/shell_opener.hpp"
#include "platform/win32/single_instance.hpp"
#include "platform/win32/toast_service.hpp"
#include "platform/win32/tray_icon.hpp"
#include "platform/win32/win32_notifier.hpp"

namespace velquor::platform::win32 {

// Writes the fatal start message ("error while running Velquor Desktop: "
// and the description) to standard error and returns the status to exit
// with, 101.
int report_fatal_start(std::string_view description);

// The Windows desktop services below the web view, started in the order of
// the assembly: notifications, the opener, the single instance, the URL
// scheme (nothing to start: Windows passes links as arguments, and the
// registration is velquor-register's), the global shortcuts. A later launch
// ends at the single instance, before any window of its own or shortcut
// exists. The tray is added later, by the start-up hook (add_tray).
struct DesktopServices {
  std::unique_ptr<WinRtToastService> toasts;
  std::unique_ptr<Win32Notifier> notifier;
  std::unique_ptr<ShellOpener> opener;
  std::unique_ptr<SingleInstance> instance;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  std::unique_ptr<TrayIcon> tray;

  // Builds and adds the tray icon, and makes it carry the plain
  // notifications. Main thread.
  std::expected<void, std::string> add_tray(TrayIcon::Options options, TrayIcon::MenuHandler on_menu,
                                            TrayIcon::IconHandler on_icon);
  ~DesktopServices();
};

struct StartOptions {
  std::string app_id;
  Handover launch;  // this process's arguments and working directory
  std::chrono::milliseconds answer_timeout{5000};
  SingleInstance::SecondLaunchHandler on_second_launch;
  GlobalShortcuts::Handler on_shortcut;
};

// This launch handed its arguments to the running instance: exit with 0.
using LaterLaunch = SingleInstance::HandedOver;

// Main thread. The error is the description for report_fatal_start.
std::expected<std::variant<std::unique_ptr<DesktopServices>, LaterLaunch>, std::string>
start_desktop_services(StartOptions options);

}  // namespace velquor::platform::win32
