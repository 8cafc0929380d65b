#include "platform/gtk/application.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "platform/freedesktop/portal_values.hpp"
#include "platform/gtk/activation_scope.hpp"
#include "platform/gtk/callback_guard.hpp"
#include "platform/gtk/page_api_script.hpp"

namespace velquor::platform::gtk {
namespace {

constexpr int kFatalStatus = 101;

std::vector<std::string> labels_of(const app::Config& config) {
  std::vector<std::string> labels;
  for (const app::WindowConfig& row : config.windows) labels.push_back(row.label);
  return labels;
}

GObjectPtr<GdkPixbuf> pixbuf_of(const app::Icon& icon) {
  const auto expected_size = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected_size) return {};
  GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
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

Application::Application(const app::Context& context)
    : windows_(labels_of(context.config), main_thread_) {}

Application::~Application() {
  // The windows go first, while the shell, the schemes and the profile their
  // pages use still exist.
  windows_.close_all();
}

std::expected<std::unique_ptr<Application>, std::string> Application::build(
    app::Context context, std::span<const std::string> launch_args) {
  std::unique_ptr<Application> application(new Application(context));
  if (auto failure = application->start(std::move(context), launch_args))
    return std::unexpected(std::move(*failure));
  return application;
}

std::optional<std::string> Application::start(app::Context context,
                                              std::span<const std::string> launch_args) {
  // Desktop integrations, in their fixed order: notifications, the external
  // opener (which needs no set-up), then the single instance, where a later
  // launch hands its arguments over and ends before anything else is made.
  notifier_.emplace(context.config.identity.identifier, main_thread_);

  auto instance = SingleInstance::start(
      context.config.identity.identifier, launch_args,
      [this](std::vector<std::string> argv, std::string cwd, std::string activation_token) {
        ActivationScope scope(std::move(activation_token));
        if (shell_) shell_->on_second_launch(argv, cwd);
      });
  if (!instance) return instance.error();
  if (auto* forwarded = std::get_if<SingleInstance::Forwarded>(&*instance)) {
    forwarded_status_ = forwarded->status;
    return std::nullopt;
  }
  single_instance_ = std::move(std::get<SingleInstance::Primary>(*instance).instance);

  desktop_ops_ = std::make_unique<GtkDesktopOps>(context.config.identity.identifier, [this](std::string_view label) {
    if (shell_) shell_->on_page_gone(label);
  });
  engine_version_ = GtkDesktopOps::engine_version();
  package_type_ = GtkDesktopOps::package_type();
  start_page_desktop(context);
  shell_ = std::make_unique<app::Shell>(
      std::move(context), app::Services{windows_, *notifier_, loop_, opener_, system_, desktop_ops_.get(),
                                        desktop_ops_.get(), desktop_ops_.get(), engine_version_, package_type_,
                                        page_desktop_.get()});
  const app::Config& config = shell_->config();
  // The link integration: the first launch's own link is recorded for the
  // page to read.
  shell_->on_first_launch(launch_args);

  // The global shortcuts, before any window exists. On X11 they are key
  // grabs, and a combination that another program holds makes the start
  // fail. In a Wayland session the X server (if any) only sees keys while
  // one of its own clients has the focus, which the shell's windows never
  // are there; the desktop's shortcuts portal binds them instead, once GTK
  // has opened its display.
  const freedesktop::SessionEnvironment session{environment("GDK_BACKEND"),
                                                environment("WAYLAND_DISPLAY"),
                                                environment("XDG_SESSION_TYPE")};
  if (freedesktop::expected_display(session) == freedesktop::DisplayKind::X11) {
    if (auto failure = grab_x11_shortcuts()) return failure;
  }

  // GTK opens its display connection only now. Opening it creates GDK's
  // hidden leader window, which neither a later launch nor a start that
  // fails on a taken shortcut may leave behind; a later launch also hands
  // over without needing a display at all.
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  // GTK's choice of display is what counts: the environment can only guess.
  if (on_wayland(gdk_display_get_default())) {
    shortcuts_.reset();
    start_portal_shortcuts();
  } else if (!shortcuts_) {
    if (auto failure = grab_x11_shortcuts()) return failure;
  }

  auto profile = WebProfile::create(config.identity.identifier, page_api_script());
  if (!profile) return profile.error();
  profile_.emplace(std::move(*profile));

  local_pages_ = std::make_unique<LocalPageScheme>(config.local_scheme, shell_->pages());
  local_pages_->register_on(profile_->context());
  bridge_ = std::make_unique<BridgeMessages>(*shell_, [this](WebKitUserContentManager* content) {
    const ShellWindow* window = windows_.window_with_content(content);
    return window != nullptr ? BridgeMessages::Origin{window->view(), window->label()}
                             : BridgeMessages::Origin{nullptr, {}};
  });
  profile_->set_view_content_hook([this](WebKitUserContentManager* content) { bridge_->attach(content); });
  profile_->set_view_release_hook([this](WebKitUserContentManager* content) { bridge_->detach(content); });
  downloads_ = std::make_unique<DownloadGuard>(profile_->context(), *shell_, [this](WebKitWebView* view) {
    return windows_.window_with_content(webkit_web_view_get_user_content_manager(view));
  });

  icon_ = pixbuf_of(config.default_icon);
  if (icon_) gtk_window_set_default_icon(icon_.get());
  return std::nullopt;
}

std::optional<std::string> Application::grab_x11_shortcuts() {
  auto shortcuts = x11::GlobalShortcuts::grab(
      desktop::kShortcuts, [this](const desktop::Shortcut& shortcut, desktop::KeyState state) {
        shell_->on_shortcut(shortcut, state);
      });
  if (!shortcuts) return shortcuts.error();
  shortcuts_ = std::move(*shortcuts);
  return std::nullopt;
}

void Application::start_portal_shortcuts() {
  std::vector<freedesktop::PortalShortcut> bindings;
  for (std::size_t i = 0; i < desktop::kShortcuts.size(); ++i)
    bindings.push_back({desktop::kShortcuts[i], desktop::kShortcutNames[i].id,
                        desktop::kShortcutNames[i].description});
  // Without the portal, or with shortcuts the user declined, the shell runs
  // without them: a desktop that lacks the facility would otherwise make the
  // whole shell unusable. One line on standard error says what is missing.
  portal_shortcuts_ = freedesktop::PortalShortcuts::start(
      single_instance_->connection(), bindings,
      [this](const desktop::Shortcut& shortcut, desktop::KeyState state, std::string_view token) {
        guarded("global shortcut", [&] {
          ActivationScope scope{std::string(token)};
          shell_->on_shortcut(shortcut, state);
        });
      },
      [](const std::string& reason) { std::fprintf(stderr, "velquor: %s\n", reason.c_str()); });
}

int Application::run() {
  if (forwarded_status_) return *forwarded_status_;
  // The windows are made once the loop runs, as the first thing it does.
  main_thread_.post([this] { on_loop_ready(); });
  return loop_.run();
}

// Images, menus, tray icons and notifications of pages. Their clicks reach
// the shell once it exists; before, there is nothing of a page to click.
void Application::start_page_desktop(const app::Context& context) {
  image_files_.emplace(PageImageFiles::default_root(context.config.identity.identifier));
  menu_display_.emplace(
      [this](std::string_view label) -> GtkWindow* {
        WebKitWebView* view = windows_.view_of(label);
        GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
        return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
      },
      [this](desktop::Handle item) {
        if (shell_) shell_->on_page_menu_item(item);
      });
  page_trays_.emplace(
      single_instance_->connection(), context.config.default_icon,
      [this](desktop::Handle rid) {
        if (shell_) shell_->on_page_tray_icon(rid);
      },
      [this](desktop::Handle item) {
        if (shell_) shell_->on_page_menu_item(item);
      });
  page_desktop_ = std::make_unique<bridge::PageDesktopServices>(bridge::PageDesktopServices{
      image_decoder_, *image_files_, *menu_display_, *page_trays_, *notifier_, timers_});
}

void Application::on_loop_ready() {
  const app::Config& config = shell_->config();
  // Every view is related to the first window's current one.
  const std::string first = config.windows.empty() ? std::string() : config.windows.front().label;
  const ShellWindow::RelatedView related = [this, first] { return windows_.view_of(first); };
  for (const app::WindowConfig& row : config.windows) {
    auto window = std::make_unique<ShellWindow>(
        row, *shell_, *profile_, icon_.get(), related,
        [this, label = row.label] {
          windows_.forget(label);
          desktop_ops_->forget(label);
          shell_->on_page_gone(label);
        });
    desktop_ops_->attach(*window);
    windows_.attach(std::move(window));
  }
  shell_->run_startup_hook();
  if (auto failure = build_tray()) {
    std::fprintf(stderr, "error while running Velquor Desktop: %s\n", failure->c_str());
    loop_.request_exit(kFatalStatus);
  }
}

std::optional<std::string> Application::build_tray() {
  const app::Config& config = shell_->config();
  if (config.default_icon.rgba.empty()) return std::string("icon");
  auto tray = freedesktop::TrayItem::create(
      single_instance_->connection(),
      freedesktop::TraySpec{std::string(desktop::kTrayId), config.identity.product_name,
                            std::string(desktop::kTrayTooltip), config.default_icon,
                            desktop::kTrayMenu},
      freedesktop::TrayCallbacks{
          [this](std::string_view activation_token) {
            ActivationScope scope{std::string(activation_token)};
            shell_->on_tray_icon({desktop::TrayEventKind::Click, desktop::MouseButton::Left,
                                  desktop::ButtonState::Released});
          },
          [this](std::string_view id, std::string_view activation_token) {
            ActivationScope scope{std::string(activation_token)};
            shell_->on_tray_menu(id);
          }});
  if (!tray) return tray.error();
  tray_ = std::move(*tray);
  return std::nullopt;
}

}  // namespace velquor::platform::gtk
