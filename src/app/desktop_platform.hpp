#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "base/config.hpp"
#include "bridge/page_desktop.hpp"
#include "base/error.hpp"
#include "base/system_services.hpp"
#include "ports/desktop_windows.hpp"
#include "ports/exit_request.hpp"
#include "ports/global_shortcuts.hpp"
#include "ports/notifier.hpp"
#include "ports/opener.hpp"
#include "ports/single_instance.hpp"
#include "ports/tray.hpp"
#include "ports/window_host.hpp"
#include "ports/page_channel.hpp"
#include "ports/known_directories.hpp"

namespace velquor::app {

class Shell;

// One platform (GTK on X11 or Wayland, later Windows) as the start sequence
// sees it: the steps of a start, each making one thing, which the sequence
// calls in its fixed order (app/startup.hpp). A platform only makes what it
// is asked for; it decides nothing about the order or about what a failure
// means, so a new platform cannot start differently from the others.
//
// Threads: every member is called on the process's main thread. What a step
// makes is owned by the sequence (a unique_ptr), except the web profile and
// the windows, which the platform keeps until close_web().
class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;

  // Services the shell drives for the whole run. They exist from the
  // platform's construction and outlive every call below.
  virtual ports::WindowHost& windows() = 0;
  virtual ports::ExitRequest& exit_request() = 0;
  virtual ports::Opener& opener() = 0;
  virtual const base::SystemServices& system() const = 0;

  // What the page operations reach on the desktop (ports/desktop_windows.hpp).
  // Asked once, after the single instance has started and before the shell
  // is made; a member left null is a facility the platform does not offer.
  struct PageDesktop {
    ports::DesktopWindows* windows = nullptr;
    ports::PageChannel* channel = nullptr;
    ports::KnownDirectories* directories = nullptr;
    std::string_view framework_version = "unknown";
    std::string_view package_type = "unknown";
    // Images, menus, tray icons and notifications of pages.
    bridge::PageDesktopServices* services = nullptr;
  };
  virtual PageDesktop page_desktop(const base::Config& config) = 0;

  // Runs `job` on a new thread with a stack of `stack_bytes` and waits for
  // it to end. False when no such thread can be made; `job` did not run.
  virtual bool run_on_new_thread(std::size_t stack_bytes, std::function<void()> job) = 0;

  // Desktop notifications. Cannot fail: a missing notification server is
  // found out notification by notification.
  virtual std::unique_ptr<ports::Notifier> start_notifier(const base::Config& config) = 0;

  // The single instance (ports/single_instance.hpp). For a later launch the
  // arguments go to the running shell and HandedOver comes back. An error
  // (category SessionBus) when the session bus cannot be used.
  using InstanceStart = std::variant<std::unique_ptr<ports::SingleInstance>, ports::HandedOver>;
  virtual std::expected<InstanceStart, base::Error> start_single_instance(
      const base::Config& config, std::span<const std::string> launch_args,
      ports::SecondLaunchHandler on_second_launch) = 0;

  // The global shortcuts (ports/global_shortcuts.hpp). An error (category
  // Shortcuts) when one cannot be bound where the shell binds them itself.
  virtual std::expected<std::unique_ptr<ports::GlobalShortcuts>, base::Error> bind_shortcuts(
      std::span<const ports::ShortcutBinding> bindings, ports::ShortcutHandler handler) = 0;

  // The connection to the display. Comes after the single instance and the
  // shortcuts, so that neither a later launch nor a start that fails on a
  // shortcut leaves anything on the display. An error (category Display, or
  // Shortcuts when the display decides how shortcuts are bound and they
  // cannot be) ends the start.
  virtual std::expected<void, base::Error> open_display() = 0;

  // The web profile, the local pages and the page bridge, all serving
  // `shell`, which outlives them (see close_web()). An error (category
  // WebProfile) ends the start.
  virtual std::expected<void, base::Error> open_web_profile(Shell& shell) = 0;

  // Runs the event loop until the shell asks to exit; `on_ready` runs once,
  // as the loop's first work. Returns the exit status.
  virtual int run_event_loop(std::function<void()> on_ready) = 0;

  // Makes the configured windows, in the table's order, in the running loop.
  virtual void create_windows(Shell& shell) = 0;

  // The tray (ports/tray.hpp). An error (category Tray) ends the run.
  virtual std::expected<std::unique_ptr<ports::Tray>, base::Error> create_tray(
      const ports::TraySpec& spec, ports::TrayHandlers handlers) = 0;

  // Destroys the windows, the page bridge and the web profile, whatever of
  // them exists. Called once on the way out of every start that reached
  // open_web_profile(), after the loop (if it ran), while the shell still
  // exists.
  virtual void close_web() = 0;
};

}  // namespace velquor::app
