#include "app/startup.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "base/diagnostics.hpp"
#include "base/start_timeline.hpp"
#include "desktop/shortcuts.hpp"
#include "desktop/tray.hpp"

namespace velquor::app {
namespace {

int fail_start(std::string_view description) {
  std::string line(kFatalPrefix);
  line += description;
  base::write_error_line(line);
  return kFatalStatus;
}

int fail_start(const base::Error& error) { return fail_start(error.message()); }

// What the start has made so far, owned here and let go in reverse order.
struct Running {
  std::unique_ptr<ports::Notifier> notifier;
  std::unique_ptr<ports::SingleInstance> instance;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<ports::GlobalShortcuts> shortcuts;
  std::unique_ptr<ports::Tray> tray;
};

ports::TraySpec tray_spec(const base::Config& config) {
  return ports::TraySpec{std::string(desktop::kTrayId), config.identity.product_name,
                         std::string(desktop::kTrayTooltip), config.default_icon,
                         desktop::tray_menu()};
}

// The part of the loop's first work that can fail: the tray. Its error ends
// the run with the fatal status.
std::optional<base::Error> build_tray(DesktopPlatform& platform, Running& running) {
  const base::Config& config = running.shell->config();
  if (config.default_icon.rgba.empty()) return base::Error{base::ErrorCategory::Tray, "icon"};
  Shell& shell = *running.shell;
  auto tray = platform.create_tray(
      tray_spec(config),
      ports::TrayHandlers{[&shell](const ports::TrayIconEvent& event) { shell.on_tray_icon(event); },
                          [&shell](ports::Handle item) {
                            if (auto name = desktop::tray_item_name(item)) shell.on_tray_menu(*name);
                          }});
  if (!tray) return tray.error();
  running.tray = std::move(*tray);
  return std::nullopt;
}

int run(DesktopPlatform& platform, std::string_view site_origin,
        std::span<const std::string> launch_args) {
  // Each step of the start ends with a mark for the start-up timeline
  // (base/start_timeline.hpp); the marks cost nothing unless asked for.
  base::start_step("entered");
  std::optional<std::expected<Context, std::string>> built;
  const bool ran = platform.run_on_new_thread(kContextThreadStack, [&] {
    try {
      built = build_context(site_origin);
    } catch (const std::exception& error) {
      built = std::unexpected(std::string(error.what()));
    } catch (...) {
      built = std::unexpected(std::string("unknown error"));
    }
  });
  if (!ran || !built) {
    base::write_error_line("unable to create thread with 8MiB stack");
    return kFatalStatus;
  }
  if (!*built) {
    base::diagnose("cannot build the application context: " + built->error());
    return kFatalStatus;
  }
  Context& context = **built;
  base::start_step("context");

  Running running;
  running.notifier = platform.start_notifier(context.config);
  base::start_step("notifier");

  // A later launch arrives on the main thread from the running loop, by when
  // the shell exists; the check keeps an early one harmless all the same.
  Shell* shell = nullptr;
  auto instance = platform.start_single_instance(
      context.config, launch_args,
      [&shell](std::span<const std::string> argv, std::string_view cwd) {
        if (shell != nullptr) shell->on_second_launch(argv, cwd);
      });
  if (!instance) return fail_start(instance.error());
  if (auto* handed_over = std::get_if<ports::HandedOver>(&*instance)) return handed_over->status;
  running.instance = std::move(std::get<std::unique_ptr<ports::SingleInstance>>(*instance));
  base::start_step("single instance");

  const DesktopPlatform::PageDesktop pages = platform.page_desktop(context.config);
  running.shell = std::make_unique<Shell>(
      std::move(context),
      Services{platform.windows(), *running.notifier, platform.exit_request(), platform.opener(),
               platform.system(), pages.windows, pages.channel, pages.directories,
               pages.framework_version, pages.package_type, pages.services});
  shell = running.shell.get();
  // The URL-scheme integration: the first launch's own link is recorded for
  // the page to read; the shell does not act on it.
  shell->on_first_launch(launch_args);
  base::start_step("shell");

  auto shortcuts = platform.bind_shortcuts(
      desktop::kShortcutBindings,
      [shell](const ports::Shortcut& shortcut, ports::KeyState state) {
        shell->on_shortcut(shortcut, state);
      });
  if (!shortcuts) return fail_start(shortcuts.error());
  running.shortcuts = std::move(*shortcuts);
  shell->use_shortcuts(running.shortcuts.get());
  base::start_step("shortcuts");

  if (auto display = platform.open_display(); !display) return fail_start(display.error());
  base::start_step("display");
  // The windows and the bridge serve the shell: they go first, on every way
  // out, while the shell still exists.
  struct CloseWeb {
    DesktopPlatform& platform;
    ~CloseWeb() { platform.close_web(); }
  } close_web{platform};
  if (auto profile = platform.open_web_profile(*shell); !profile) return fail_start(profile.error());
  base::start_step("web profile");

  const int status = platform.run_event_loop([&] {
    base::start_step("event loop");
    platform.create_windows(*shell);
    base::start_step("windows");
    shell->run_startup_hook();
    base::start_step("startup hook");
    if (auto failure = build_tray(platform, running)) {
      fail_start(*failure);
      platform.exit_request().request_exit(kFatalStatus);
    }
    base::start_step("tray");
  });
  return status;
}

}  // namespace

int run_application(DesktopPlatform& platform, std::string_view site_origin,
                    std::span<const std::string> launch_args) {
  try {
    return run(platform, site_origin, launch_args);
  } catch (const std::exception& error) {
    return fail_start(error.what());
  } catch (...) {
    return fail_start("unknown error");
  }
}

}  // namespace velquor::app
