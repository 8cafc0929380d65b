#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>


namespace velquor::base {
struct Config;
}
namespace velquor::desktop {
class PageImages;
class PageMenus;
class PageTrays;
class PageNotifications;
}  // namespace velquor::desktop
namespace velquor::ports {
class DesktopWindows;
class GlobalShortcuts;
class KnownDirectories;
class Opener;
}  // namespace velquor::ports

namespace velquor::bridge {

class AccessControl;
class EventHub;
class PageResources;
struct CommandTargets;

// What the operations' handlers work on. The shell fills it once; handlers
// reach the desktop only through it. A platform service that this platform
// does not offer is null, and the operations that need it answer
// "plugin {} not found".
//
// Threads: as the services say; on the desktop platforms the page bridge
// delivers every call on the main thread.
struct OperationTargets {
  const base::Config& config;
  const AccessControl& access;
  CommandTargets& commands;
  EventHub& events;
  PageResources& resources;
  ports::Opener& opener;
  // The link the first launch was started with, or nothing.
  const std::optional<std::string>& current_link;
  // The shell's own handling of a page event (mx-open-chart, mx-open-panel).
  std::function<void(std::string_view event, std::string_view payload_json)> shell_event;

  // The web engine's version, and how this copy of the shell was installed.
  std::string_view framework_version = "unknown";
  std::string_view package_type = "unknown";

  ports::DesktopWindows* windows = nullptr;
  // The global shortcuts the shell bound, once bound; they outlive the
  // bridge.
  const ports::GlobalShortcuts* shortcuts = nullptr;
  ports::KnownDirectories* directories = nullptr;
  // Images, menus, tray icons and notifications of pages (bridge/page_desktop.hpp).
  desktop::PageImages* images = nullptr;
  desktop::PageMenus* menus = nullptr;
  desktop::PageTrays* trays = nullptr;
  desktop::PageNotifications* notifications = nullptr;
  // Services of further kinds are added here, null by default.
};

}  // namespace velquor::bridge
