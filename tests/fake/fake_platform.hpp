#pragma once

// An in-memory platform: a real implementation of every service the core
// drives, recording what was asked of it so tests can assert on the order of
// window operations, notifications and exit requests.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ports/exit_request.hpp"
#include "ports/notifier.hpp"
#include "ports/opener.hpp"
#include "base/system_services.hpp"
#include "ports/window_host.hpp"

namespace velquor::fake {

// One recorded operation: "show", "hide", "unminimize", "focus",
// "title:<text>" or "eval:<script>".
std::string describe(const ports::WindowOp& op);

class FakeWindowHost final : public ports::WindowHost {
 public:
  // Starts with the four windows of the shell.
  FakeWindowHost();

  bool exists(std::string_view label) const override;
  bool apply(std::string_view label, ports::WindowOp op) override;

  void remove_window(std::string_view label);
  void add_window(std::string_view label);

  // Called after each applied operation, on the caller's thread and outside
  // the host's lock, so that a test can make another request arrive at an
  // exact point of one in progress. Set it before the requests start.
  std::function<void(std::string_view label, const ports::WindowOp& op)> after_apply;

  // Operations of one window, in order.
  std::vector<std::string> ops(std::string_view label) const;
  // Every operation as "<label>: <op>", in order.
  std::vector<std::string> all_ops() const;
  void clear();

  // A tiny model of window state, to check what the user would see.
  bool visible(std::string_view label) const;
  bool minimized(std::string_view label) const;
  void set_state(std::string_view label, bool visible, bool minimized);

 private:
  struct Window {
    std::string label;
    bool visible = false;
    bool minimized = false;
  };
  Window* find(std::string_view label);
  const Window* find(std::string_view label) const;

  mutable std::mutex mutex_;
  std::vector<Window> windows_;
  std::vector<std::pair<std::string, std::string>> ops_;
};

// Records every notification handed over. A toast's outcome is given at once
// (Shown while accept_toasts, else Refused), from inside show_toast(), which
// the contract allows; with hold_outcomes the test gives it later with
// settle(), as a slow notification service would.
class FakeNotifier final : public ports::Notifier {
 public:
  void show_plain(const ports::PlainNotification& note) override;
  void show_toast(const ports::Toast& toast, ClickHandler on_click,
                  OutcomeHandler on_outcome) override;

  bool accept_toasts = true;
  bool accept_plain = true;
  bool hold_outcomes = false;

  std::vector<ports::PlainNotification> plain() const;
  // The toasts that were shown, in order.
  std::vector<ports::Toast> toasts() const;
  // Everything handed over, in order: "toast:<title>" and "plain:<title>".
  std::vector<std::string> handed_over() const;
  // Runs the click handler of the n-th shown toast.
  void click(std::size_t n);

  // Toasts whose outcome is held back.
  std::size_t held() const;
  // Gives the oldest held toast its outcome.
  void settle(ports::ToastOutcome outcome);

 private:
  struct Held {
    ports::Toast toast;
    ClickHandler on_click;
    OutcomeHandler on_outcome;
  };
  void finish(Held held, ports::ToastOutcome outcome);

  mutable std::mutex mutex_;
  std::vector<ports::PlainNotification> plain_;
  std::vector<ports::Toast> toasts_;
  std::vector<std::string> handed_over_;
  std::vector<ClickHandler> handlers_;
  std::vector<Held> held_;
};

class FakeExit final : public ports::ExitRequest {
 public:
  void request_exit(int status) override { codes.push_back(status); }
  std::vector<int> codes;
};

class FakeOpener final : public ports::Opener {
 public:
  bool open(std::string_view address) override {
    opened.emplace_back(address);
    return true;
  }
  std::vector<std::string> opened;
};

// A clock the test sets and a temporary directory the test owns.
class FakeSystem final : public base::SystemServices {
 public:
  std::chrono::system_clock::time_point now() const override { return time; }
  std::optional<std::filesystem::path> temp_dir() const override { return dir; }

  std::chrono::system_clock::time_point time =
      std::chrono::system_clock::time_point(std::chrono::seconds(1704164645));
  std::optional<std::filesystem::path> dir;
};

// A fresh directory under the system's temporary directory, removed again
// at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The lines of a file, without their line feeds.
std::vector<std::string> read_lines(const std::filesystem::path& file);
// The messages of the debug log in dir, without their time stamps.
std::vector<std::string> log_messages(const std::filesystem::path& dir);

}  // namespace velquor::fake
