/*
 * Simulates the window host and the notifier in memory and helps tests with scratch directories
 * and log files. Window operations update a table of windows and are recorded as text, which ops()
 * and all_ops() return. Toasts end in finish(), either at once or, while hold_outcomes is set,
 * when the test calls settle(). Both fakes guard their state with a mutex and run callbacks after
 * releasing it, so a callback may use the same fake again.
 */
#include "fake/fake_platform.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace velquor::fake {

namespace {

// Joins the call operators of several lambdas into one visitor. An operation type that none of the
// lambdas accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// Gives the text form that tests compare: a SetTitle with "News" becomes "title:News", and a Show
// is just "show".
std::string describe(const ports::WindowOp& op) {
  return std::visit(
      Overloaded{
          [](const ports::Show&) { return std::string("show"); },
          [](const ports::Hide&) { return std::string("hide"); },
          [](const ports::Unminimize&) { return std::string("unminimize"); },
          [](const ports::Focus&) { return std::string("focus"); },
          [](const ports::SetTitle& t) { return "title:" + t.title; },
          [](const ports::EvalScript& e) { return "eval:" + e.script; },
      },
      op);
}

FakeWindowHost::FakeWindowHost() {
  windows_.push_back({"main", true, false});
  for (const char* label : {"aux-1", "aux-2", "aux-3"}) windows_.push_back({label, false, false});
}

// The caller must hold mutex_ and must not keep the pointer past the lock, since adding or
// removing windows can invalidate it.
FakeWindowHost::Window* FakeWindowHost::find(std::string_view label) {
  auto it = std::ranges::find(windows_, label, &Window::label);
  return it == windows_.end() ? nullptr : &*it;
}

const FakeWindowHost::Window* FakeWindowHost::find(std::string_view label) const {
  auto it = std::ranges::find(windows_, label, &Window::label);
  return it == windows_.end() ? nullptr : &*it;
}

bool FakeWindowHost::exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return find(label) != nullptr;
}

// An unknown label returns false, records nothing and does not reach after_apply. Focus, SetTitle
// and EvalScript are recorded but leave the window's state alone.
bool FakeWindowHost::apply(std::string_view label, ports::WindowOp op) {
  {
    std::lock_guard lock(mutex_);
    Window* w = find(label);
    if (w == nullptr) return false;
    if (std::holds_alternative<ports::Show>(op)) w->visible = true;
    if (std::holds_alternative<ports::Hide>(op)) w->visible = false;
    if (std::holds_alternative<ports::Unminimize>(op)) w->minimized = false;
    ops_.emplace_back(std::string(label), describe(op));
  }
  // Called with mutex_ released, so the hook can query this host or apply further operations.
  if (after_apply) after_apply(label, op);
  return true;
}

void FakeWindowHost::remove_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const Window& w) { return w.label == label; });
}

void FakeWindowHost::add_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  windows_.push_back({std::string(label), false, false});
}

std::vector<std::string> FakeWindowHost::ops(std::string_view label) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [l, op] : ops_)
    if (l == label) out.push_back(op);
  return out;
}

std::vector<std::string> FakeWindowHost::all_ops() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [l, op] : ops_) out.push_back(l + ": " + op);
  return out;
}

// Forgets only the recorded operations; the windows and their state stay.
void FakeWindowHost::clear() {
  std::lock_guard lock(mutex_);
  ops_.clear();
}

bool FakeWindowHost::visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  return w != nullptr && w->visible;
}

bool FakeWindowHost::minimized(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  return w != nullptr && w->minimized;
}

void FakeWindowHost::set_state(std::string_view label, bool visible, bool minimized) {
  std::lock_guard lock(mutex_);
  if (Window* w = find(label)) {
    w->visible = visible;
    w->minimized = minimized;
  }
}

void FakeNotifier::show_plain(const ports::PlainNotification& note) {
  std::lock_guard lock(mutex_);
  if (!accept_plain) return;
  plain_.push_back(note);
  handed_over_.push_back("plain:" + note.title);
}

void FakeNotifier::show_toast(const ports::Toast& toast, ClickHandler on_click,
                              OutcomeHandler on_outcome) {
  Held held{toast, std::move(on_click), std::move(on_outcome)};
  ports::ToastOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    // A held toast leaves no trace in toasts_ or handed_over_, and neither of its handlers is
    // called, until settle() takes it out.
    if (hold_outcomes) {
      held_.push_back(std::move(held));
      return;
    }
    outcome = accept_toasts ? ports::ToastOutcome::Shown : ports::ToastOutcome::Refused;
  }
  finish(std::move(held), outcome);
}

// Must be entered with mutex_ free, as it locks it itself. Only a shown toast is recorded; toasts_
// and handlers_ grow together, so click(n) reaches the handler of toast n.
void FakeNotifier::finish(Held held, ports::ToastOutcome outcome) {
  {
    std::lock_guard lock(mutex_);
    if (outcome == ports::ToastOutcome::Shown) {
      toasts_.push_back(held.toast);
      handlers_.push_back(std::move(held.on_click));
      handed_over_.push_back("toast:" + held.toast.title);
    }
  }
  // Outside the lock: the outcome handler hands over the next notification.
  held.on_outcome(outcome);
}

std::size_t FakeNotifier::held() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

// Settles one toast per call, the longest held first, and throws when none is held.
void FakeNotifier::settle(ports::ToastOutcome outcome) {
  Held held;
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) throw std::logic_error("no toast is waiting for its outcome");
    held = std::move(held_.front());
    held_.erase(held_.begin());
  }
  finish(std::move(held), outcome);
}

std::vector<ports::PlainNotification> FakeNotifier::plain() const {
  std::lock_guard lock(mutex_);
  return plain_;
}

std::vector<ports::Toast> FakeNotifier::toasts() const {
  std::lock_guard lock(mutex_);
  return toasts_;
}

std::vector<std::string> FakeNotifier::handed_over() const {
  std::lock_guard lock(mutex_);
  return handed_over_;
}

// Counts shown toasts from 0 and throws for an n beyond them. The handler is copied, so it runs
// without the lock and the same toast can be clicked again.
void FakeNotifier::click(std::size_t n) {
  ClickHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handlers_.at(n);
  }
  handler();
}

ScratchDir::ScratchDir() {
  // create_directory reports whether it made the directory, so a name that
  // another test took meanwhile is never shared; this works on every system.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  // Each round draws a new number. An existing directory makes create_directory return false and
  // leads to the next round, while other errors throw.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("velquor-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("no scratch directory could be made");
}

ScratchDir::~ScratchDir() {
  // Taking an error_code keeps a failed removal from throwing out of the destructor, which would
  // end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Binary mode leaves line ends untranslated, so a '\r' before the '\n' stays in the line. A file
// that cannot be opened gives an empty list.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> log_messages(const std::filesystem::path& dir) {
  std::vector<std::string> messages;
  for (const auto& line : read_lines(dir / "velquor-debug.log")) {
    // Cuts through the first "] ": "[12:00] aux reuse" gives "aux reuse". A line that does not
    // start with '[' or has no "] " is kept whole.
    const auto end = line.find("] ");
    messages.push_back(line.starts_with('[') && end != std::string::npos ? line.substr(end + 2)
                                                                         : line);
  }
  return messages;
}

}  // namespace velquor::fake
