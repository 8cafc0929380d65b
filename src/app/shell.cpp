/*
 * Joins page calls and desktop events to the objects that carry them out, all held in one Impl. A
 * page call needs an admission first; most then run through the dispatcher, while emit feeds the
 * page-event map and then the event hub. Tray, shortcut and close events go straight to the
 * desktop handlers. The start-up hook fills the map and then sets the subscribed flag, so page
 * events and link announcements that come earlier are dropped.
 */
#include "app/shell.hpp"

#include <atomic>
#include <functional>
#include <map>

#include "base/debug_log.hpp"
#include "bridge/access_control.hpp"
#include "bridge/commands.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/operation_registry.hpp"
#include "bridge/operation_targets.hpp"
#include "bridge/page_desktop.hpp"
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
  // Fields are initialised in declaration order, whatever the order of this list. The initialisers
  // below read `context`, since `ctx` has been moved from by then.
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
        links(s.windows, scripts, log, context.config.link_scheme),
        events(s.page_channel),
        commands{popouts, pool, alerts},
        targets{.config = context.config,
                .access = context.access,
                .commands = commands,
                .events = events,
                .resources = resources,
                .opener = s.opener,
                .current_link = current_link,
                .shell_event = [this](std::string_view event, std::string_view payload) {
                  // Lets an operation raise a shell event through the same map that emit() uses.
                  // Capturing `this` holds because the Impl stays at one heap address for the
                  // shell's whole life.
                  on_shell_event(event, payload);
                },
                .framework_version = s.framework_version,
                .package_type = s.package_type,
                .windows = s.desktop_windows,
                .directories = s.directories},
        dispatcher(context.access, targets) {}

  // The shell's own handlers of the site's page events.
  void on_shell_event(std::string_view event, std::string_view payload_json) {
    // The acquire pairs with the release in the start-up hook: a thread that sees true also sees
    // the filled map, so the lookup needs no lock.
    if (!subscribed.load(std::memory_order_acquire)) return;
    auto it = page_events.find(event);
    if (it != page_events.end()) it->second(payload_json);
  }

  // Stays first: the fields below are built from its configuration and access rules, and are
  // destroyed before it.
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
  // The transparent comparison lets find() take a string_view without making a string for each
  // event.
  std::map<std::string, EventHandler, std::less<>> page_events;
  std::atomic<bool> subscribed{false};

  bridge::EventHub events;
  bridge::PageResources resources;
  bridge::CommandTargets commands;
  // Still changes after the dispatcher is built from it: the shell's constructor passes it to
  // attach(), and use_shortcuts() sets its shortcuts.
  bridge::OperationTargets targets;
  bridge::Dispatcher dispatcher;
  // Declared last: its stores hold release functions in `resources` and go
  // first.
  std::unique_ptr<bridge::PageDesktop> page_desktop;
};

Shell::Shell(Context context, Services services)
    : impl_(std::make_unique<Impl>(std::move(context), services)) {
  // Without these services page_desktop stays null, which the menu and tray entry points check
  // for.
  if (services.page_desktop != nullptr) {
    impl_->page_desktop = std::make_unique<bridge::PageDesktop>(
        impl_->resources, impl_->events, *services.page_desktop,
        impl_->context.config.identity.product_name);
    impl_->page_desktop->attach(impl_->targets);
  }
}

// Defined here because the unique_ptr can delete Impl only where the type is complete.
Shell::~Shell() = default;

const base::Config& Shell::config() const { return impl_->context.config; }
const pages::LocalPages& Shell::pages() const { return impl_->context.pages; }

// Meant to run once. The handlers keep a reference to popouts, which is a field of the same Impl
// as the map and so outlives them.
void Shell::run_startup_hook() {
  impl_->log.write(base::log_text::kBootBanner);
  windows::Popouts& popouts = impl_->popouts;
  impl_->page_events.emplace(bridge::kOpenChartEvent, [&popouts](std::string_view payload) {
    bridge::on_open_chart_event(payload, popouts);
  });
  impl_->page_events.emplace(bridge::kOpenPanelEvent, [&popouts](std::string_view payload) {
    bridge::on_open_panel_event(payload, popouts);
  });
  // Comes last, as it publishes the map to other threads. An entry added after this would race
  // with their lookups.
  impl_->subscribed.store(true, std::memory_order_release);
}

std::expected<bridge::Admission, bridge::Error> Shell::admit(std::string_view name,
                                                             const bridge::Caller& caller) const {
  return impl_->dispatcher.admit(name, caller);
}

namespace {

// An admission handed to the wrong entry point is the transport's fault; it
// runs nothing.
std::optional<bridge::Error> wrong_admission(const bridge::Admission& admitted, std::string_view expected) {
  if (admitted.name() == expected) return std::nullopt;
  return bridge::Error{bridge::ErrorKind::Failed, std::string(admitted.name()) + " called as " +
                                                      std::string(expected)};
}

}  // namespace

// Needs no name check, as the admission itself says what runs. This path carries no user gesture;
// open_external() is the one that passes a gesture on.
bridge::Answer Shell::invoke(const bridge::Admission& admitted, const nlohmann::json& args) {
  return impl_->dispatcher.run(admitted, args, bridge::Gesture::None);
}

bridge::Answer Shell::emit(const bridge::Admission& admitted, std::string_view event,
                           std::string_view payload_json) {
  if (auto wrong = wrong_admission(admitted, bridge::builtin::kEmit)) return std::unexpected(*wrong);
  // The shell's handler comes first and gets the raw text, even when the checks below keep the
  // event from the pages.
  impl_->on_shell_event(event, payload_json);
  // Listening pages get the payload as a value; an event name or payload
  // they could not have made themselves (a raw call's) reaches no page.
  if (bridge::EventHub::valid_name(event)) {
    // With exceptions off, malformed text gives a discarded value instead of a throw.
    const auto payload = nlohmann::json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
    if (!payload.is_discarded())
      impl_->events.deliver(bridge::Channel::Page, event, payload, admitted.caller().window_label);
  }
  // Also the answer when no handler matched or no page was told.
  return nullptr;
}

bridge::Answer Shell::current_link(const bridge::Admission& admitted) {
  if (auto wrong = wrong_admission(admitted, bridge::builtin::kCurrentLink)) return std::unexpected(*wrong);
  return impl_->dispatcher.run(admitted, nlohmann::json::object(), bridge::Gesture::None);
}

bridge::Answer Shell::open_external(const bridge::Admission& admitted, std::string_view address,
                                    bridge::Gesture gesture) {
  if (auto wrong = wrong_admission(admitted, bridge::builtin::kOpen)) return std::unexpected(*wrong);
  // Wraps the address as the operation's "url" argument, so it takes the same dispatcher path as
  // an invoke of that name.
  return impl_->dispatcher.run(admitted, nlohmann::json{{"url", address}}, gesture);
}

// This and the three overloads below admit the caller, return a refusal as the answer, and
// otherwise go on to the overload that takes an admission.
bridge::Answer Shell::invoke(const bridge::Caller& caller, std::string_view command,
                             const nlohmann::json& args) {
  auto admitted = admit(command, caller);
  if (!admitted) return std::unexpected(admitted.error());
  return invoke(*admitted, args);
}

// Admits under the built-in emit name, not the event's, so the name check in the other overload
// passes.
bridge::Answer Shell::emit(const bridge::Caller& caller, std::string_view event, std::string_view payload_json) {
  auto admitted = admit(bridge::builtin::kEmit, caller);
  if (!admitted) return std::unexpected(admitted.error());
  return emit(*admitted, event, payload_json);
}

bridge::Answer Shell::current_link(const bridge::Caller& caller) {
  auto admitted = admit(bridge::builtin::kCurrentLink, caller);
  if (!admitted) return std::unexpected(admitted.error());
  return current_link(*admitted);
}

bridge::Answer Shell::open_external(const bridge::Caller& caller, std::string_view address,
                                    bridge::Gesture gesture) {
  auto admitted = admit(bridge::builtin::kOpen, caller);
  if (!admitted) return std::unexpected(admitted.error());
  return open_external(*admitted, address, gesture);
}

bool Shell::may_offer_download(const bridge::Caller& caller, bridge::Gesture gesture) const {
  // The gesture is tested first, so without one no admission is asked for. Permission is that of
  // the external opener, and nothing is opened here.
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

// Stores a plain pointer with no lock, hence the call before the loop runs. The shell does not own
// what it points to.
void Shell::use_shortcuts(const ports::GlobalShortcuts* shortcuts) { impl_->targets.shortcuts = shortcuts; }

void Shell::on_second_launch(std::span<const std::string> argv, std::string_view /*cwd*/) {
  impl_->links.on_second_launch(argv);
  // Pages that listen hear of it with the launch's links (never its other
  // arguments, which may name the user's files).
  nlohmann::json links = nlohmann::json::array();
  const std::string prefix = impl_->context.config.link_scheme + ":";
  // Starts at 1 because argv[0] is the program's own name.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    std::string lower;
    for (char c : argv[i].substr(0, prefix.size()))
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == prefix) links.push_back(argv[i]);
  }
  // Sent even when no argument was a link, with an empty list. The empty last argument stands
  // where emit() gives the sending window's label, as no page sent this.
  impl_->events.deliver(bridge::Channel::Application, "second-launch", {{"links", links}}, "");
}

void Shell::on_first_launch(std::span<const std::string> argv) {
  // The link is recorded for the page to read; it is announced before the
  // start-up hook subscribes, so the shell itself does not act on it.
  impl_->current_link = impl_->links.current_link_of(argv);
}

void Shell::on_page_gone(std::string_view label) {
  impl_->events.page_gone(label);
  impl_->resources.page_gone(label);
}

void Shell::on_page_menu_item(std::int64_t item) {
  if (impl_->page_desktop) impl_->page_desktop->on_menu_item(item);
}

void Shell::on_page_tray_icon(std::int64_t rid) {
  if (impl_->page_desktop) impl_->page_desktop->on_tray_icon(rid);
}

bridge::PageResources& Shell::page_resources() { return impl_->resources; }
bridge::EventHub& Shell::page_events() { return impl_->events; }

void Shell::on_link_event(std::string_view payload_json) {
  // No map is read here; the flag only drops links announced before the start-up hook has run.
  if (!impl_->subscribed.load(std::memory_order_acquire)) return;
  const auto payload = nlohmann::json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
  // Catches malformed text too, since a discarded value is not an array.
  if (!payload.is_array()) return;
  std::vector<std::string> texts;
  texts.reserve(payload.size());
  for (const auto& item : payload) {
    // Texts are gathered before any is acted on, so ["a", 5] opens nothing, not even the first. An
    // empty array passes through as an empty list.
    if (!item.is_string()) return;  // all or nothing
    texts.push_back(item.get<std::string>());
  }
  impl_->links.on_link_event(texts);
}

}  // namespace velquor::app
