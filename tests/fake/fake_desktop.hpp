#pragma once

// The in-memory platform as the start sequence drives it: every step records
// what it made, and a test can make any one step fail.

#include <memory>
#include <string>
#include <vector>

#include "app/desktop_platform.hpp"
#include "fake/fake_platform.hpp"

namespace velquor::fake {

// What a step makes, as recorded in FakeDesktop::made.
namespace made {
inline constexpr std::string_view kNotifier = "notifier";
inline constexpr std::string_view kInstance = "single instance";
inline constexpr std::string_view kShortcuts = "shortcuts";
inline constexpr std::string_view kDisplay = "display";
inline constexpr std::string_view kProfile = "web profile";
inline constexpr std::string_view kWindows = "windows";
inline constexpr std::string_view kTray = "tray";
}  // namespace made

enum class Fault {
  None,
  NoThread,      // the context thread cannot be made
  NoBus,         // the single instance finds no session bus
  HandOver,      // another shell runs: this launch hands over
  ShortcutTaken, // another program holds a shortcut
  NoDisplay,
  NoProfile,
  NoTray,
};

class FakeDesktop final : public app::DesktopPlatform {
 public:
  explicit FakeDesktop(Fault fault) : fault_(fault) {}

  ports::WindowHost& windows() override { return window_host; }
  ports::ExitRequest& exit_request() override { return exit; }
  ports::Opener& opener() override { return open; }
  const base::SystemServices& system() const override { return clock; }

  PageDesktop page_desktop(const base::Config&) override { return {}; }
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

  // What the steps made, in order.
  std::vector<std::string> made;
  // Objects a step made that still exist (the sequence owns them).
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::size_t context_stack = 0;
  std::size_t bound_shortcuts = 0;
  int close_web_calls = 0;
  // The status the loop returns when nothing asked it to end (the user's
  // Quit).
  int quit_status = 0;

  FakeWindowHost window_host;
  FakeExit exit;
  FakeOpener open;
  FakeSystem clock;

 private:
  Fault fault_;
};

}  // namespace velquor::fake
