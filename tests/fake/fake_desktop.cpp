/*
 * Plays the platform's start steps in memory. A step that can fail compares fault_ with its own
 * fault and returns the failure before it records anything. Steps that make something add its name
 * to made, and the objects they return count themselves in alive. A test can thus read the order
 * of the steps from made and see from alive whether the owner has destroyed what it was given.
 */
#include "fake/fake_desktop.hpp"

#include "app/shell.hpp"

namespace velquor::fake {
namespace {

// Counts itself in `alive` for as long as it exists.
template <typename Port>
class Counted : public Port {
 public:
  // Shares ownership of the counter, so the decrement in the destructor stays valid even if the
  // FakeDesktop is destroyed first.
  explicit Counted(std::shared_ptr<int> alive) : alive_(std::move(alive)) { ++*alive_; }
  ~Counted() override { --*alive_; }

 private:
  std::shared_ptr<int> alive_;
};

// Holds every shortcut it was asked to bind, as a desktop that lets the
// shell grab keys does.
class CountedShortcuts final : public Counted<ports::GlobalShortcuts> {
 public:
  // Copies the bindings, because a span does not own its elements and holds() may be called after
  // the caller's array is gone.
  CountedShortcuts(std::shared_ptr<int> alive, std::span<const ports::ShortcutBinding> bindings)
      : Counted(std::move(alive)), bindings_(bindings.begin(), bindings.end()) {}
  bool holds(const ports::Shortcut& shortcut) const override {
    for (const ports::ShortcutBinding& binding : bindings_)
      if (binding.shortcut == shortcut) return true;
    return false;
  }

 private:
  std::vector<ports::ShortcutBinding> bindings_;
};

// Does its own counting and forwards both kinds of notification to an inner FakeNotifier that
// lives exactly as long as it does.
class CountedNotifier final : public ports::Notifier {
 public:
  explicit CountedNotifier(std::shared_ptr<int> alive) : alive_(std::move(alive)) { ++*alive_; }
  ~CountedNotifier() override { --*alive_; }
  void show_plain(const ports::PlainNotification& note) override { inner_.show_plain(note); }
  void show_toast(const ports::Toast& toast, ClickHandler on_click,
                  OutcomeHandler on_outcome) override {
    inner_.show_toast(toast, std::move(on_click), std::move(on_outcome));
  }

 private:
  std::shared_ptr<int> alive_;
  FakeNotifier inner_;
};

base::Error error(base::ErrorCategory category, std::string detail) {
  return base::Error{category, std::move(detail)};
}

}  // namespace

// Runs the job on the calling thread, so its effects are complete when the call returns. With
// NoThread the job never runs and context_stack keeps its value.
bool FakeDesktop::run_on_new_thread(std::size_t stack_bytes, std::function<void()> job) {
  if (fault_ == Fault::NoThread) return false;
  context_stack = stack_bytes;
  job();
  return true;
}

std::unique_ptr<ports::Notifier> FakeDesktop::start_notifier(const base::Config&) {
  made.emplace_back(made::kNotifier);
  return std::make_unique<CountedNotifier>(alive);
}

std::expected<app::DesktopPlatform::InstanceStart, base::Error> FakeDesktop::start_single_instance(
    const base::Config&, std::span<const std::string>, ports::SecondLaunchHandler) {
  if (fault_ == Fault::NoBus)
    return std::unexpected(error(base::ErrorCategory::SessionBus, "cannot reach the session bus"));
  // Handing over is a successful result, not an error, yet no instance is made: made and alive
  // stay as they were.
  if (fault_ == Fault::HandOver) return ports::HandedOver{0};
  made.emplace_back(made::kInstance);
  return InstanceStart{std::make_unique<Counted<ports::SingleInstance>>(alive)};
}

std::expected<std::unique_ptr<ports::GlobalShortcuts>, base::Error> FakeDesktop::bind_shortcuts(
    std::span<const ports::ShortcutBinding> bindings, ports::ShortcutHandler) {
  if (fault_ == Fault::ShortcutTaken)
    return std::unexpected(error(base::ErrorCategory::Shortcuts, "Control+Alt+Digit2 is taken"));
  made.emplace_back(made::kShortcuts);
  bound_shortcuts = bindings.size();
  return std::make_unique<CountedShortcuts>(alive, bindings);
}

std::expected<void, base::Error> FakeDesktop::open_display() {
  if (fault_ == Fault::NoDisplay)
    return std::unexpected(error(base::ErrorCategory::Display, "cannot open the display"));
  made.emplace_back(made::kDisplay);
  return {};
}

std::expected<void, base::Error> FakeDesktop::open_web_profile(app::Shell&) {
  if (fault_ == Fault::NoProfile)
    return std::unexpected(error(base::ErrorCategory::WebProfile, "cannot make the data directory"));
  made.emplace_back(made::kProfile);
  return {};
}

// Nothing loops here: on_ready runs to its end first, so exits it asks for are already in
// exit.codes. Codes 3 and then 0 return 3; no codes return quit_status.
int FakeDesktop::run_event_loop(std::function<void()> on_ready) {
  on_ready();
  // The loop ends with the first exit asked for, else with the user's Quit.
  return exit.codes.empty() ? quit_status : exit.codes.front();
}

void FakeDesktop::create_windows(app::Shell& shell) {
  made.emplace_back(made::kWindows);
  // The host starts out with main and aux-1 to aux-3, and add_window() does not look for
  // duplicates, so labels already present are skipped.
  for (const base::WindowConfig& row : shell.config().windows)
    if (!window_host.exists(row.label)) window_host.add_window(row.label);
}

std::expected<std::unique_ptr<ports::Tray>, base::Error> FakeDesktop::create_tray(
    const ports::TraySpec&, ports::TrayHandlers) {
  if (fault_ == Fault::NoTray)
    return std::unexpected(error(base::ErrorCategory::Tray, "the item cannot be exported"));
  made.emplace_back(made::kTray);
  return std::make_unique<Counted<ports::Tray>>(alive);
}

void FakeDesktop::close_web() { ++close_web_calls; }

}  // namespace velquor::fake
