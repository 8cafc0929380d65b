#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_platform.hpp"
#include "bridge/page_desktop.hpp"
#include "platform/webview2/desktop_windows.hpp"
#include "platform/webview2/loader.hpp"
#include "platform/webview2/web_views.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/image_decoder.hpp"
#include "platform/win32/image_files.hpp"
#include "platform/win32/known_directories.hpp"
#include "platform/win32/menu_display.hpp"
#include "platform/win32/message_window.hpp"
#include "platform/win32/network_watch.hpp"
#include "platform/win32/page_notifier.hpp"
#include "platform/win32/page_trays.hpp"
#include "platform/win32/system_services.hpp"
#include "platform/win32/win32_timers.hpp"
#include "windows/reload_budget.hpp"

namespace velquor::platform::webview2 {

// Runs jobs on the main thread, from its message loop; post() may be
// called from any thread, post_after() from the main thread only.
class MainThreadJobs {
 public:
  MainThreadJobs();
  void post(std::function<void()> job);
  // Runs `job` once `wait` has passed (the main thread's timers). Dropped
  // when there are no timers.
  void post_after(std::chrono::milliseconds wait, std::function<void()> job);
  // The main thread's one-shot timers, or null when none could be had.
  ports::Timers* timers() { return timers_.get(); }

 private:
  void run_waiting();

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  std::unique_ptr<win32::MessageWindow> window_;
  std::unique_ptr<win32::Win32Timers> timers_;
};

// The shell's four top-level windows and their views, by label. Operations
// are queued to the main thread; those that need a view wait for it.
class Win32WindowHost final : public ports::WindowHost {
 public:
  Win32WindowHost(std::vector<std::string> labels, MainThreadJobs& jobs);
  bool exists(std::string_view label) const override;
  bool apply(std::string_view label, ports::WindowOp op) override;

  // Main thread: the windows once made, and their views. Operations that
  // arrived before the window existed are carried out when it is attached.
  void attach(std::string label, HWND window);
  // The window of `label` once attached, or null.
  HWND window(std::string_view label) const;
  // Every window of the table has been made (or failed to be): operations
  // for a window that does not exist are dropped from now on.
  void all_attached();
  void set_views(WebViews* views) { views_ = views; }
  // The page operations' side of the windows, which decides how a hidden
  // window is shown.
  void set_desktop(Win32DesktopOps* desktop) { desktop_ = desktop; }
  void close_all();

 private:
  void carry_out(const std::string& label, ports::WindowOp& op);

  std::vector<std::string> labels_;
  MainThreadJobs& jobs_;
  std::vector<std::pair<std::string, win32::UniqueWindow>> windows_;
  std::vector<std::pair<std::string, ports::WindowOp>> early_;
  WebViews* views_ = nullptr;
  Win32DesktopOps* desktop_ = nullptr;
  bool made_ = false;
  bool closed_ = false;
};

// The desktop on Windows: the services of win32/ (single instance, hot
// keys, the notification-area icon, toasts, the opener) and the web views
// of WebView2. The start sequence (app/startup.hpp) calls its steps.
//
// Threads: main thread only, which is a single-threaded COM apartment.
class WebView2Platform final : public app::DesktopPlatform, private ports::ExitRequest {
 public:
  WebView2Platform();
  ~WebView2Platform() override;
  WebView2Platform(const WebView2Platform&) = delete;
  WebView2Platform& operator=(const WebView2Platform&) = delete;

  ports::WindowHost& windows() override { return windows_; }
  ports::ExitRequest& exit_request() override { return *this; }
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
  void request_exit(int status) override;
  ViewPolicy view_policy(app::Shell& shell);
  // The images, menus, tray icons and notifications of pages, or null.
  bridge::PageDesktopServices* page_services(const base::Config& config);

  bool com_ready_ = false;
  MainThreadJobs jobs_;
  Win32WindowHost windows_;
  win32::ShellOpener opener_;
  Win32SystemServices system_;
  bool loop_running_ = false;

  std::unique_ptr<win32::WinRtToastService> toasts_;
  win32::Win32Notifier* notifier_ = nullptr;
  app::Shell* shell_ = nullptr;
  std::optional<Loader> loader_;
  std::unique_ptr<WebViews> views_;
  std::vector<std::pair<std::string, windows::ReloadBudget>> budgets_;
  std::unique_ptr<Win32DesktopOps> desktop_ops_;
  std::unique_ptr<win32::Win32KnownDirectories> directories_;
  std::string engine_version_;
  // The images and menus of pages, made by page_desktop(); a shell window's
  // WM_COMMAND goes to the menus.
  win32::WicImageDecoder image_decoder_;
  std::optional<win32::PageImageFiles> image_files_;
  std::optional<win32::Win32MenuDisplay> menu_display_;
  std::string package_type_;
  // Pages' tray icons and notifications; after the toast service, so that
  // they go before it.
  std::unique_ptr<win32::PageTrays> page_trays_;
  std::unique_ptr<win32::Win32PageNotifier> page_notes_;
  std::unique_ptr<bridge::PageDesktopServices> page_desktop_;
  // After the views and the jobs, so that it goes first.
  std::unique_ptr<win32::NetworkWatch> network_;
};

}  // namespace velquor::platform::webview2
