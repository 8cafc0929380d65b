#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/desktop_platform.hpp"
#include "app/shell.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/bridge_messages.hpp"
#include "platform/gtk/desktop_opener.hpp"
#include "platform/gtk/download_guard.hpp"
#include "platform/gtk/gtk_event_loop.hpp"
#include "platform/gtk/gtk_window_host.hpp"
#include "platform/gtk/local_page_scheme.hpp"
#include "platform/gtk/main_thread.hpp"
#include "bridge/page_desktop.hpp"
#include "platform/freedesktop/page_tray_items.hpp"
#include "platform/gtk/glib_timers.hpp"
#include "platform/gtk/desktop_windows.hpp"
#include "platform/gtk/image_files.hpp"
#include "platform/gtk/menu_display.hpp"
#include "platform/gtk/web_profile.hpp"
#include "platform/posix/system_services.hpp"

namespace velquor::platform::freedesktop {
class DBusNotifier;
}  // namespace velquor::platform::freedesktop

namespace velquor::platform::gtk {

class GtkSingleInstance;
class GtkShortcuts;

// The desktop on GTK 3 and WebKitGTK, on X11 or Wayland: notifications and
// the tray over the session bus, the single instance through GApplication,
// the global shortcuts as X11 key grabs or through the desktop's portal, and
// the web views. The start sequence (app/startup.hpp) calls its steps.
//
// Threads: main thread only. Not movable: services and callbacks point into
// it. It must outlive everything its steps made.
class GtkPlatform final : public app::DesktopPlatform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  ports::WindowHost& windows() override { return windows_; }
  ports::ExitRequest& exit_request() override { return loop_; }
  ports::Opener& opener() override { return opener_; }
  const base::SystemServices& system() const override { return system_; }

  PageDesktop page_desktop(const base::Config& config) override;
  bool run_on_new_thread(std::size_t stack_bytes, std::function<void()> job) override;
  std::unique_ptr<ports::Notifier> start_notifier(const base::Config& config) override;
  std::expected<InstanceStart, base::Error> start_single_instance(
      const base::Config& config, std::span<const std::string> launch_args,
      ports::SecondLaunchHandler on_second_launch) override;
  std::expected<std::unique_ptr<ports::GlobalShortcuts>, base::Error> bind_shortcuts(
      std::span<const ports::ShortcutBinding> bindings, ports::ShortcutHandler handler) override;
  std::expected<void, base::Error> open_display() override;
  std::expected<void, base::Error> open_web_profile(app::Shell& shell) override;
  int run_event_loop(std::function<void()> on_ready) override;
  void create_windows(app::Shell& shell) override;
  std::expected<std::unique_ptr<ports::Tray>, base::Error> create_tray(
      const ports::TraySpec& spec, ports::TrayHandlers handlers) override;
  void close_web() override;

 private:
  // How long the other windows' start pages wait for the first window's
  // page at most.
  static constexpr guint kDeferredStartLimitMs = 5000;
  // How long after the first window's page has loaded the others start.
  static constexpr guint kDeferredStartAfterLoadMs = 1000;
  void start_deferred_pages_after(guint milliseconds);
  void start_deferred_pages();

  MainThreadQueue main_thread_;
  GtkEventLoop loop_;
  DesktopOpener opener_;
  PosixSystemServices system_;
  GtkWindowHost windows_;
  // Started when the platform is made, so bubblewrap runs beside the first
  // steps of the start; asked when the web profile is made.
  SandboxProbe sandbox_probe_;
  SourceId deferred_start_;
  bool deferred_pages_started_ = false;
  // Made by the steps and owned by the start sequence, which keeps them
  // until after the loop has ended.
  GtkSingleInstance* instance_ = nullptr;
  GtkShortcuts* shortcuts_ = nullptr;
  freedesktop::DBusNotifier* notifier_ = nullptr;
  // The shell the web profile serves, from open_web_profile() to close_web().
  app::Shell* shell_ = nullptr;

  // The page operations' desktop; it reports pages that go to the shell.
  std::unique_ptr<GtkDesktopOps> desktop_ops_;
  std::string engine_version_;
  std::string package_type_;
  // Images, menus, tray icons and notifications of pages. Their clicks reach
  // the shell once it exists; before, there is nothing of a page to click.
  PixbufDecoder image_decoder_;
  std::optional<PageImageFiles> image_files_;
  std::optional<GtkMenuDisplay> menu_display_;
  std::optional<freedesktop::PageTrayItems> page_trays_;
  GLibTimers timers_;
  std::unique_ptr<bridge::PageDesktopServices> page_desktop_;

  std::unique_ptr<LocalPageScheme> local_pages_;
  std::unique_ptr<BridgeMessages> bridge_;
  std::optional<WebProfile> profile_;
  // After the profile: it stops listening before the web context goes.
  std::unique_ptr<DownloadGuard> downloads_;
  // The windows' icon, as the items of the X11 property that carries it.
  std::vector<unsigned long> icon_;
};

}  // namespace velquor::platform::gtk
