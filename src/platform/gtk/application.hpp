#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "platform/freedesktop/portal_shortcuts.hpp"
#include "platform/freedesktop/tray_item.hpp"
#include "platform/gtk/bridge_messages.hpp"
#include "platform/gtk/dbus_notifier.hpp"
#include "platform/gtk/desktop_opener.hpp"
#include "platform/gtk/download_guard.hpp"
#include "platform/glib/glib_handles.hpp"
#include "bridge/page_desktop.hpp"
#include "platform/freedesktop/page_tray_items.hpp"
#include "platform/gtk/glib_timers.hpp"
#include "platform/gtk/gtk_event_loop.hpp"
#include "platform/gtk/gtk_window_host.hpp"
#include "platform/gtk/local_page_scheme.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/ops_desktop.hpp"
#include "platform/gtk/ops_images.hpp"
#include "platform/gtk/ops_menus.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/gtk/web_profile.hpp"
#include "platform/system_services.hpp"
#include "platform/x11/global_shortcuts.hpp"

namespace velquor::platform::gtk {

// The assembled shell on GTK and WebKitGTK: the platform services, the
// portable shell that drives them, the web profile with its local scheme and
// the bridge, and
// the windows once the loop is ready.
//
// Threads: main thread only. Not movable: services and callbacks point into
// it.
class Application {
 public:
  // Starts the desktop integrations and then GTK, in order, and builds the shell
  // from the context. `launch_args` is this process's own argument list.
  // Fails with a description; nothing is shown by then.
  static std::expected<std::unique_ptr<Application>, std::string> build(
      app::Context context, std::span<const std::string> launch_args);

  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until the shell asks to exit; returns the status.
  // When the loop is ready, on_loop_ready() runs first. For a later launch,
  // whose arguments went to the running shell, returns at once.
  int run();

  // Creates the configured windows, in table order, then runs the start-up
  // hook and builds the tray; a tray that cannot be built ends the process
  // with status 101. Kept separate so that whatever drives the loop (a plain loop now,
  // a single-instance application object later) can call it at the point
  // where its loop is ready.
  void on_loop_ready();

 private:
  explicit Application(const app::Context& context);
  // Builds the tray item; the error's text when it cannot be built.
  std::optional<std::string> build_tray();
  void start_page_desktop(const app::Context& context);
  std::optional<std::string> start(app::Context context, std::span<const std::string> launch_args);
  // The shortcuts as X11 key grabs; the error's text when one cannot be had.
  std::optional<std::string> grab_x11_shortcuts();
  // The shortcuts through the desktop portal (Wayland); never fails.
  void start_portal_shortcuts();

  MainThreadQueue main_thread_;
  GtkEventLoop loop_;
  DesktopOpener opener_;
  std::optional<DBusNotifier> notifier_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::optional<int> forwarded_status_;
  std::unique_ptr<x11::GlobalShortcuts> shortcuts_;
  std::unique_ptr<freedesktop::PortalShortcuts> portal_shortcuts_;
  std::unique_ptr<freedesktop::TrayItem> tray_;
  PosixSystemServices system_;
  GtkWindowHost windows_;
  // The page operations' desktop; it reports pages that go to the shell.
  // Images, menus, tray icons and notifications of pages; before the shell,
  // which uses them.
  PixbufDecoder image_decoder_;
  std::optional<PageImageFiles> image_files_;
  std::optional<GtkMenuDisplay> menu_display_;
  std::optional<freedesktop::PageTrayItems> page_trays_;
  GLibTimers timers_;
  std::unique_ptr<bridge::PageDesktopServices> page_desktop_;
  std::unique_ptr<GtkDesktopOps> desktop_ops_;
  std::string engine_version_;
  std::string package_type_;
  std::unique_ptr<app::Shell> shell_;
  std::unique_ptr<LocalPageScheme> local_pages_;
  std::unique_ptr<BridgeMessages> bridge_;
  std::optional<WebProfile> profile_;
  // After the profile: it stops listening before the web context goes.
  std::unique_ptr<DownloadGuard> downloads_;
  GObjectPtr<GdkPixbuf> icon_;
};

}  // namespace velquor::platform::gtk
