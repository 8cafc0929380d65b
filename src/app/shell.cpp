#include "app/shell.hpp"

#include <atomic>
#include <functional>
#include <map>

#include "base/debug_log.hpp"
#include "bridge/commands.hpp"
#include "desktop/alerts.hpp"
#include "desktop/links.hpp"
#include "desktop/shortcut_actions.hpp"
#include "desktop/tray_actions.hpp"
#include "ports/opener.hpp"
#include "windows/page_scripts.hpp"
#include "windows/popout_pool.hpp"
#include "windows/popouts.hpp"

namespace velquor::app {

struct Shell::Impl {
  Impl(Context ctx, Services s)
      : context(std::move(ctx)),
        services(s),
        log(s.system),
        scripts(context.config.site),
        pool(s.windows, log),
        popouts(context.config.site, pool, log),
        alerts(s.windows, s.notifier, log, scripts, context.config.identity.identifier,
               context.config.identity.product_name),
        close_to_tray(s.windows, s.notifier, pool, context.config.identity.product_name),
        links(s.windows, scripts, log, context.config.link_scheme) {}

  Context context;
  Services services;
  base::DebugLog log;
  windows::PageScripts scripts;
  windows::PopoutPool pool;
  windows::Popouts popouts;
  desktop::Alerts alerts;
  desktop::CloseToTray close_to_tray;
  desktop::Links links;

  // Written once on the main thread before the loop runs; read-only after.
  std::optional<std::string> current_link;

  // Page-event and link subscriptions, made once by the start-up hook.
  // Bridge calls read them from any thread, hence the release/acquire flag.
  using EventHandler = std::function<void(std::string_view)>;
  std::map<std::string, EventHandler, std::less<>> page_events;
  std::atomic<bool> subscribed{false};
};

Shell::Shell(Context context, Services services)
    : impl_(std::make_unique<Impl>(std::move(context), services)) {}

Shell::~Shell() = default;

const base::Config& Shell::config() const { return impl_->context.config; }
const pages::LocalPages& Shell::pages() const { return impl_->context.pages; }

void Shell::run_startup_hook() {
  impl_->log.write(base::log_text::kBootBanner);
  windows::Popouts& popouts = impl_->popouts;
  impl_->page_events.emplace(bridge::kOpenChartEvent, [&popouts](std::string_view payload) {
    bridge::on_open_chart_event(payload, popouts);
  });
  impl_->page_events.emplace(bridge::kOpenPanelEvent, [&popouts](std::string_view payload) {
    bridge::on_open_panel_event(payload, popouts);
  });
  impl_->subscribed.store(true, std::memory_order_release);
}

std::expected<void, bridge::Error> Shell::admit(std::string_view name,
                                                const bridge::Caller& caller) const {
  auto allowed = impl_->context.access.check(name, caller.window_label, caller.webview_label,
                                             caller.page_url);
  if (!allowed) return std::unexpected(allowed.error());
  return {};
}

bridge::Answer Shell::invoke(const bridge::Caller& caller, std::string_view command,
                             const nlohmann::json& args) {
  auto allowed = impl_->context.access.check(command, caller.window_label, caller.webview_label,
                                             caller.page_url);
  if (!allowed) return std::unexpected(allowed.error());
  bridge::CommandTargets targets{impl_->popouts, impl_->pool, impl_->alerts};
  return bridge::dispatch(command, args, targets);
}

bridge::Answer Shell::emit(const bridge::Caller& caller, std::string_view event,
                           std::string_view payload_json) {
  auto allowed = impl_->context.access.check(bridge::builtin::kEmit, caller.window_label,
                                             caller.webview_label, caller.page_url);
  if (!allowed) return std::unexpected(allowed.error());
  if (impl_->subscribed.load(std::memory_order_acquire)) {
    auto it = impl_->page_events.find(event);
    if (it != impl_->page_events.end()) it->second(payload_json);
  }
  return nullptr;
}

bridge::Answer Shell::current_link(const bridge::Caller& caller) {
  auto allowed = impl_->context.access.check(bridge::builtin::kCurrentLink, caller.window_label,
                                             caller.webview_label, caller.page_url);
  if (!allowed) return std::unexpected(allowed.error());
  if (!impl_->current_link) return nullptr;
  return *impl_->current_link;
}

bridge::Answer Shell::open_external(const bridge::Caller& caller, std::string_view address,
                                    bridge::Gesture gesture) {
  auto allowed = admit(bridge::builtin::kOpen, caller);
  if (!allowed) return std::unexpected(allowed.error());
  if (!impl_->context.access.opener_allows(address))
    return std::unexpected(bridge::Error{bridge::ErrorKind::Refused,
                                         "Address not allowed by the opener scope"});
  // A page may not throw windows of the desktop's browser at the user on its
  // own: only a click or key press of the user opens an address.
  if (gesture != bridge::Gesture::User)
    return std::unexpected(bridge::Error{bridge::ErrorKind::Refused,
                                         "Opening an address needs a user gesture"});
  impl_->services.opener.open(address);
  return nullptr;
}

bool Shell::may_offer_download(const bridge::Caller& caller, bridge::Gesture gesture) const {
  return gesture == bridge::Gesture::User && admit(bridge::builtin::kOpen, caller).has_value();
}

CloseDecision Shell::on_close_requested(std::string_view label) {
  return impl_->close_to_tray.on_close_requested(label);
}

void Shell::on_tray_menu(std::string_view item_id) {
  desktop::on_tray_menu(item_id, impl_->services.windows, impl_->scripts, impl_->services.exit);
}

void Shell::on_tray_icon(const ports::TrayIconEvent& event) {
  desktop::on_tray_icon(event, impl_->services.windows);
}

void Shell::on_shortcut(const ports::Shortcut& shortcut, ports::KeyState state) {
  desktop::on_shortcut(shortcut, state, impl_->services.windows);
}

void Shell::on_second_launch(std::span<const std::string> argv, std::string_view /*cwd*/) {
  impl_->links.on_second_launch(argv);
}

void Shell::on_first_launch(std::span<const std::string> argv) {
  // The link is recorded for the page to read; it is announced before the
  // start-up hook subscribes, so the shell itself does not act on it.
  impl_->current_link = impl_->links.current_link_of(argv);
}

void Shell::on_link_event(std::string_view payload_json) {
  if (!impl_->subscribed.load(std::memory_order_acquire)) return;
  impl_->links.on_link_event(payload_json);
}

}  // namespace velquor::app
