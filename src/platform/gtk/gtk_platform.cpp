#include "platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.hpp"
#include "base/diagnostics.hpp"
#include "base/exception_barrier.hpp"
#include "base/start_timeline.hpp"
#include "base/window_labels.hpp"
#include "platform/freedesktop/dbus_notifier.hpp"
#include "platform/freedesktop/portal_shortcuts.hpp"
#include "platform/freedesktop/portal_values.hpp"
#include "platform/freedesktop/tray_item.hpp"
#include "platform/gtk/activation_scope.hpp"
#include "platform/gtk/page_api_script.hpp"
#include "platform/gtk/shell_window.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/posix/large_stack_thread.hpp"
#include "platform/x11/global_shortcuts.hpp"
#include "platform/x11/window_icon.hpp"

namespace velquor::platform::gtk {

using base::Error;
using base::ErrorCategory;

// The single instance as the start sequence holds it; the tray and the
// shortcuts portal use its bus connection.
class GtkSingleInstance final : public ports::SingleInstance {
 public:
  explicit GtkSingleInstance(std::unique_ptr<gtk::SingleInstance> instance)
      : instance_(std::move(instance)) {}
  GDBusConnection* connection() const { return instance_->connection(); }

 private:
  std::unique_ptr<gtk::SingleInstance> instance_;
};

// The global shortcuts as key grabs on the X server, or through the desktop's
// portal in a Wayland session, where the X server (if any) only sees keys
// while one of its own clients has the focus, which the shell's windows never
// are there. The grabs are made before GTK opens its display when the
// environment says it will be X11, so that a taken combination fails the
// start before anything shows; once GTK has chosen, its choice decides.
class GtkShortcuts final : public ports::GlobalShortcuts {
 public:
  GtkShortcuts(std::span<const ports::ShortcutBinding> bindings, ports::ShortcutHandler handler)
      : bindings_(bindings.begin(), bindings.end()), handler_(std::move(handler)) {}

  std::expected<void, Error> grab() {
    std::vector<ports::Shortcut> shortcuts;
    for (const ports::ShortcutBinding& binding : bindings_) shortcuts.push_back(binding.shortcut);
    auto grabbed = x11::GlobalShortcuts::grab(shortcuts, handler_);
    if (!grabbed) return std::unexpected(Error{ErrorCategory::Shortcuts, grabbed.error()});
    grabs_ = std::move(*grabbed);
    return {};
  }

  // GTK has opened its display: keep or make the grabs on X11, or bind
  // through the portal on Wayland.
  std::expected<void, Error> on_display_opened(bool wayland, GDBusConnection* bus) {
    if (!wayland) return grabs_ ? std::expected<void, Error>{} : grab();
    grabs_.reset();
    // Without the portal, or with shortcuts the user declined, the shell runs
    // without them: a desktop that lacks the facility would otherwise make
    // the whole shell unusable. One line on standard error says what is
    // missing.
    portal_ = freedesktop::PortalShortcuts::start(
        bus, bindings_,
        [this](const ports::Shortcut& shortcut, ports::KeyState state, std::string_view token) {
          base::guarded("global shortcut", [&] {
            ActivationScope scope{std::string(token)};
            handler_(shortcut, state);
          });
        },
        [](const std::string& reason) { base::diagnose(reason); });
    return {};
  }

  bool holds(const ports::Shortcut& shortcut) const override {
    if (portal_) return portal_->holds(shortcut);
    // Key grabs: all of them were made, or the shell did not start.
    if (!grabs_) return false;
    for (const ports::ShortcutBinding& binding : bindings_)
      if (binding.shortcut == shortcut) return true;
    return false;
  }

 private:
  std::vector<ports::ShortcutBinding> bindings_;
  ports::ShortcutHandler handler_;
  std::unique_ptr<x11::GlobalShortcuts> grabs_;
  std::unique_ptr<freedesktop::PortalShortcuts> portal_;
};

namespace {

std::vector<std::string> window_labels() {
  std::vector<std::string> labels{std::string(base::kMain)};
  for (std::string_view label : base::kPooledLabels) labels.emplace_back(label);
  return labels;
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool on_wayland(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
#else
  (void)display;
  return false;
#endif
}

}  // namespace

GtkPlatform::GtkPlatform()
    : windows_(window_labels(), main_thread_), sandbox_probe_(SandboxProbe::start()) {}

GtkPlatform::~GtkPlatform() { close_web(); }

app::DesktopPlatform::PageDesktop GtkPlatform::page_desktop(const base::Config& config) {
  desktop_ops_ = std::make_unique<GtkDesktopOps>(config.identity.identifier, [this](std::string_view label) {
    if (shell_ != nullptr) shell_->on_page_gone(label);
  });
  engine_version_ = GtkDesktopOps::engine_version();
  package_type_ = GtkDesktopOps::package_type();

  image_files_.emplace(PageImageFiles::default_root(config.identity.identifier));
  menu_display_.emplace(
      [this](std::string_view label) -> GtkWindow* {
        WebKitWebView* view = windows_.view_of(label);
        GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
        return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
      },
      [this](desktop::Handle item) {
        if (shell_ != nullptr) shell_->on_page_menu_item(item);
      },
      [this](std::string_view label) {
        const ShellWindow* window = windows_.window_of(label);
        return window != nullptr && window->had_recent_user_input();
      });
  page_trays_.emplace(
      instance_ != nullptr ? instance_->connection() : nullptr,
      [this](desktop::Handle rid) {
        if (shell_ != nullptr) shell_->on_page_tray_icon(rid);
      },
      [this](desktop::Handle item) {
        if (shell_ != nullptr) shell_->on_page_menu_item(item);
      });
  page_desktop_ = std::make_unique<bridge::PageDesktopServices>(bridge::PageDesktopServices{
      image_decoder_, *image_files_, *menu_display_, *page_trays_, *notifier_, timers_});
  return PageDesktop{desktop_ops_.get(), desktop_ops_.get(), desktop_ops_.get(), engine_version_,
                     package_type_, page_desktop_.get()};
}

bool GtkPlatform::run_on_new_thread(std::size_t stack_bytes, std::function<void()> job) {
  return run_on_thread_with_stack(stack_bytes, std::move(job));
}

std::unique_ptr<ports::Notifier> GtkPlatform::start_notifier(const base::Config& config) {
  auto notifier = std::make_unique<freedesktop::DBusNotifier>(
      config.identity.identifier, main_thread_,
      [](std::string activation_token, const ports::Notifier::ClickHandler& handler) {
        ActivationScope scope(std::move(activation_token));
        handler();
      });
  notifier_ = notifier.get();
  return notifier;
}

std::expected<app::DesktopPlatform::InstanceStart, Error> GtkPlatform::start_single_instance(
    const base::Config& config, std::span<const std::string> launch_args,
    ports::SecondLaunchHandler on_second_launch) {
  auto started = SingleInstance::start(
      config.identity.identifier, launch_args,
      [handler = std::move(on_second_launch)](std::vector<std::string> argv, std::string cwd,
                                              std::string activation_token) {
        ActivationScope scope(std::move(activation_token));
        handler(argv, cwd);
      },
      [this] {
        // Unreachable, the shell would serve nobody and block nothing: a
        // later launch would start a second one. It ends, through the loop,
        // so that its windows and services close in order.
        base::write_error_line(std::string(app::kFatalPrefix) + "lost the session bus");
        loop_.request_exit(app::kFatalStatus);
      });
  if (!started) return std::unexpected(Error{ErrorCategory::SessionBus, started.error()});
  if (auto* forwarded = std::get_if<SingleInstance::Forwarded>(&*started))
    return ports::HandedOver{forwarded->status};
  auto instance = std::make_unique<GtkSingleInstance>(
      std::move(std::get<SingleInstance::Primary>(*started).instance));
  instance_ = instance.get();
  return InstanceStart{std::move(instance)};
}

std::expected<std::unique_ptr<ports::GlobalShortcuts>, Error> GtkPlatform::bind_shortcuts(
    std::span<const ports::ShortcutBinding> bindings, ports::ShortcutHandler handler) {
  auto shortcuts = std::make_unique<GtkShortcuts>(bindings, std::move(handler));
  const freedesktop::SessionEnvironment session{environment("GDK_BACKEND"),
                                                environment("WAYLAND_DISPLAY"),
                                                environment("XDG_SESSION_TYPE")};
  if (freedesktop::expected_display(session) == freedesktop::DisplayKind::X11) {
    if (auto grabbed = shortcuts->grab(); !grabbed) return std::unexpected(grabbed.error());
  }
  shortcuts_ = shortcuts.get();
  return shortcuts;
}

std::expected<void, Error> GtkPlatform::open_display() {
  // Opening the display creates GDK's hidden leader window, which neither a
  // later launch nor a start that fails on a taken shortcut may leave
  // behind; hence only now.
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(Error{ErrorCategory::Display, "cannot open the display"});
  // GTK's choice of display is what counts: the environment can only guess.
  if (shortcuts_ != nullptr) {
    auto bound = shortcuts_->on_display_opened(on_wayland(gdk_display_get_default()),
                                               instance_ != nullptr ? instance_->connection() : nullptr);
    if (!bound) return bound;
  }
  return {};
}

std::expected<void, Error> GtkPlatform::open_web_profile(app::Shell& shell) {
  shell_ = &shell;
  const base::Config& config = shell.config();
  auto profile = WebProfile::create(config.identity.identifier, page_api_script(), sandbox_probe_);
  if (!profile) return std::unexpected(Error{ErrorCategory::WebProfile, profile.error()});
  profile_.emplace(std::move(*profile));

  local_pages_ = std::make_unique<LocalPageScheme>(config.local_scheme, shell.pages());
  local_pages_->register_on(profile_->context());
  bridge_ = std::make_unique<BridgeMessages>(shell, [this](WebKitUserContentManager* content) {
    const ShellWindow* window = windows_.window_with_content(content);
    return window != nullptr ? BridgeMessages::Origin{window->view(), window->label()}
                             : BridgeMessages::Origin{nullptr, {}};
  });
  profile_->set_view_content_hook([this](WebKitUserContentManager* content) { bridge_->attach(content); });
  profile_->set_view_release_hook([this](WebKitUserContentManager* content) { bridge_->detach(content); });
  downloads_ = std::make_unique<DownloadGuard>(profile_->context(), shell, [this](WebKitWebView* view) {
    return windows_.window_with_content(webkit_web_view_get_user_content_manager(view));
  });

  // Not the toolkit's window icon: see platform/x11/window_icon.hpp.
  icon_ = x11::net_wm_icon(config.default_icon);
  return {};
}

int GtkPlatform::run_event_loop(std::function<void()> on_ready) {
  main_thread_.post(std::move(on_ready));
  return loop_.run();
}

void GtkPlatform::create_windows(app::Shell& shell) {
  // Every view is related to the first window's current one.
  const auto& rows = shell.config().windows;
  const std::string first = rows.empty() ? std::string() : rows.front().label;
  const ShellWindow::RelatedView related = [this, first] { return windows_.view_of(first); };
  for (const base::WindowConfig& row : rows) {
    auto window = std::make_unique<ShellWindow>(
        row, shell, *profile_, icon_, related,
        [this, &shell, label = row.label] {
          windows_.forget(label);
          if (desktop_ops_) desktop_ops_->forget(label);
          shell.on_page_gone(label);
        });
    if (desktop_ops_) desktop_ops_->attach(*window);
    // A little after the first page's load, so that the page's own work
    // right after it (its first requests and paints) has the web process to
    // itself.
    if (row.label == first)
      window->on_first_load([this] { start_deferred_pages_after(kDeferredStartAfterLoadMs); });
    windows_.attach(std::move(window));
    base::start_step("view " + row.label);
  }
  // Should the first page never finish, the others still get theirs.
  start_deferred_pages_after(kDeferredStartLimitMs);
}

void GtkPlatform::start_deferred_pages_after(guint milliseconds) {
  deferred_start_ = SourceId(g_timeout_add(
      milliseconds,
      [](gpointer self) {
        static_cast<GtkPlatform*>(self)->deferred_start_.fired();
        static_cast<GtkPlatform*>(self)->start_deferred_pages();
        return G_SOURCE_REMOVE;
      },
      this));
}

void GtkPlatform::start_deferred_pages() {
  deferred_start_.reset();
  if (std::exchange(deferred_pages_started_, true)) return;
  windows_.load_start_pages();
  base::start_step("other windows' pages");
}

std::expected<std::unique_ptr<ports::Tray>, Error> GtkPlatform::create_tray(
    const ports::TraySpec& spec, ports::TrayHandlers handlers) {
  if (instance_ == nullptr)
    return std::unexpected(Error{ErrorCategory::Tray, "no session bus to show it on"});
  auto tray = freedesktop::TrayItem::create(
      instance_->connection(), spec,
      freedesktop::TrayCallbacks{
          [on_icon = handlers.on_icon](std::string_view activation_token) {
            ActivationScope scope{std::string(activation_token)};
            on_icon({ports::TrayEventKind::Click, ports::MouseButton::Left,
                     ports::ButtonState::Released});
          },
          [on_menu = handlers.on_menu](ports::Handle item, std::string_view activation_token) {
            ActivationScope scope{std::string(activation_token)};
            on_menu(item);
          }});
  if (!tray) return std::unexpected(Error{ErrorCategory::Tray, tray.error()});
  return std::unique_ptr<ports::Tray>(std::move(*tray));
}

void GtkPlatform::close_web() {
  // The windows go first, while the schemes and the profile their pages use
  // still exist.
  deferred_start_.reset();
  windows_.close_all();
  shell_ = nullptr;
  downloads_.reset();
  bridge_.reset();
  local_pages_.reset();
  profile_.reset();
}

}  // namespace velquor::platform::gtk
