#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/context.hpp"
#include "base/config.hpp"
#include "bridge/event_hub.hpp"
#include "ports/invocation.hpp"
#include "bridge/page_resources.hpp"
#include "bridge/page_calls.hpp"
#include "desktop/close_to_tray.hpp"
#include "desktop/shortcuts.hpp"
#include "desktop/tray.hpp"
#include "ports/tray.hpp"
#include "ports/page_channel.hpp"
#include "ports/known_directories.hpp"

namespace velquor::ports {
class WindowHost;
class Notifier;
class ExitRequest;
class Opener;
class DesktopWindows;
class PageChannel;
class KnownDirectories;
}  // namespace velquor::ports
namespace velquor::base {
class SystemServices;
}

namespace velquor::bridge {
struct PageDesktopServices;
}

namespace velquor::app {

// The platform services the core drives. The shell does not own them; they
// must outlive it.
struct Services {
  ports::WindowHost& windows;
  ports::Notifier& notifier;
  ports::ExitRequest& exit;
  ports::Opener& opener;
  const base::SystemServices& system;
  // What the page operations reach on the desktop; null where the platform
  // does not offer it (those operations then answer "plugin {} not found").
  ports::DesktopWindows* desktop_windows = nullptr;
  ports::PageChannel* page_channel = nullptr;
  ports::KnownDirectories* directories = nullptr;
  std::string_view framework_version = "unknown";
  std::string_view package_type = "unknown";
  // Images, menus, tray icons and notifications of pages.
  bridge::PageDesktopServices* page_desktop = nullptr;
};

using desktop::CloseDecision;

// The whole behaviour of the shell behind one object. A platform layer turns
// its events into these calls and carries out what the services are asked.
//
// Threads: bridge calls (invoke, emit, current_link, open_external) and
// alerts' click handlers may arrive on any thread. Every other entry point is
// called on the platform's main thread.
class Shell final : public bridge::PageCalls {
 public:
  Shell(Context context, Services services);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const base::Config& config() const;
  const pages::LocalPages& pages() const;

  // The start-up hook, steps 1 to 4: boot banner, page-event and link
  // subscriptions. Page events and link announcements made before it are
  // dropped. The tray is built by the platform after this returns.
  void run_startup_hook();

  // ---- page bridge (any thread; the operations' platform services want
  // the main thread, where the desktop platforms deliver calls) ----
  std::expected<bridge::Admission, bridge::Error> admit(std::string_view name,
                                                      const bridge::Caller& caller) const override;
  // A command or operation of the page API: its handler
  // (bridge/operation_registry.hpp).
  bridge::Answer invoke(const bridge::Admission& admitted, const nlohmann::json& args) override;
  // A page event emitted by a page: the shell's own handling, and every page
  // that listens; answers null once delivered.
  bridge::Answer emit(const bridge::Admission& admitted, std::string_view event,
                      std::string_view payload_json) override;
  // The link the first launch was started with, or null.
  bridge::Answer current_link(const bridge::Admission& admitted) override;
  // The external opener: checked against the opener's scope and refused
  // without a user gesture, then handed to the desktop's default handler.
  bridge::Answer open_external(const bridge::Admission& admitted, std::string_view address,
                               bridge::Gesture gesture) override;
  // The same four, admitted here first: for callers that hold no admission
  // yet (the shell's tests, a transport with nothing to read after the
  // check).
  bridge::Answer invoke(const bridge::Caller& caller, std::string_view command, const nlohmann::json& args);
  bridge::Answer emit(const bridge::Caller& caller, std::string_view event, std::string_view payload_json);
  bridge::Answer current_link(const bridge::Caller& caller);
  bridge::Answer open_external(const bridge::Caller& caller, std::string_view address, bridge::Gesture gesture);
  // Whether a download the caller's page started may be offered to the user
  // for saving: the page must be one that may hand addresses to the desktop,
  // and a user gesture must stand behind it.
  bool may_offer_download(const bridge::Caller& caller, bridge::Gesture gesture) const;

  // ---- desktop events (main thread) ----
  CloseDecision on_close_requested(std::string_view label);
  void on_tray_menu(std::string_view item_id);
  void on_tray_icon(const ports::TrayIconEvent& event);
  void on_shortcut(const ports::Shortcut& shortcut, ports::KeyState state);
  // The global shortcuts once bound, for the pages to ask which the shell
  // holds; they must outlive the page bridge. Before the event loop runs.
  void use_shortcuts(const ports::GlobalShortcuts* shortcuts);
  void on_second_launch(std::span<const std::string> argv, std::string_view cwd);
  // Arguments of this process's own launch: records the current link.
  void on_first_launch(std::span<const std::string> argv);
  // A link announcement: a JSON array of URL texts.
  void on_link_event(std::string_view payload_json);
  // The page in this window went away (another document committed, a reload,
  // its web process ended, the window was destroyed): its listeners and
  // everything it made through the operations are released.
  void on_page_gone(std::string_view label);
  // A page's menu item was chosen, or a page's tray icon clicked (by the
  // handles the platform was given); the owning page hears of it.
  void on_page_menu_item(std::int64_t item);
  void on_page_tray_icon(std::int64_t rid);

  // What the pages made, for the platform's kinds and for tests.
  bridge::PageResources& page_resources();
  bridge::EventHub& page_events();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::app
