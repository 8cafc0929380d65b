#include "desktop/alerts.hpp"

#include <deque>
#include <mutex>
#include <optional>

#include "base/debug_log.hpp"
#include "ports/notifier.hpp"
#include "ports/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"

namespace velquor::desktop {

void nav_in_main(ports::WindowHost& windows, const windows::PageScripts& scripts,
                 std::string_view path) {
  windows::show_main(windows);
  if (!windows.exists(windows::kMain)) return;
  windows::eval_in_main(windows, scripts.mx_nav(path));
}

namespace {

struct Alert {
  std::string title;
  std::string body;
  std::string url;
};

}  // namespace

// Shared with the outcome callbacks through weak pointers, so an outcome
// that comes after the shell is gone finds nothing to act on.
struct Alerts::State : std::enable_shared_from_this<Alerts::State> {
  State(ports::WindowHost& w, ports::Notifier& n, const base::DebugLog& l,
        windows::PageScripts s, std::string id, std::string name, std::size_t cap,
        DiagnosticSink d)
      : windows(w),
        notifier(n),
        log(l),
        scripts(std::move(s)),
        sender_id(std::move(id)),
        app_name(std::move(name)),
        capacity(cap == 0 ? 1 : cap),
        diagnostics(std::move(d)) {}

  ports::WindowHost& windows;
  ports::Notifier& notifier;
  const base::DebugLog& log;
  const windows::PageScripts scripts;
  const std::string sender_id;
  const std::string app_name;
  const std::size_t capacity;
  const DiagnosticSink diagnostics;

  mutable std::mutex mutex;
  std::deque<Alert> queue;
  // An alert has been handed over and its outcome is not in yet.
  bool in_flight = false;
  // A thread is inside pump(); an outcome that arrives meanwhile (possibly
  // from inside the notifier call, on the same thread) leaves the next alert
  // to that loop instead of recursing.
  bool pumping = false;

  void enqueue(Alert alert) {
    bool dropped = false;
    {
      std::lock_guard lock(mutex);
      if (queue.size() >= capacity) {
        queue.pop_front();
        dropped = true;
      }
      queue.push_back(std::move(alert));
    }
    if (dropped && diagnostics) diagnostics(kAlertDroppedLine);
    pump();
  }

  // Hands waiting alerts over, one at a time, while none is in flight.
  void pump() {
    {
      std::lock_guard lock(mutex);
      if (pumping) return;
      pumping = true;
    }
    for (;;) {
      Alert next;
      {
        std::lock_guard lock(mutex);
        if (in_flight || queue.empty()) {
          pumping = false;
          return;
        }
        in_flight = true;
        next = std::move(queue.front());
        queue.pop_front();
      }
      hand_over(std::move(next));
    }
  }

  void hand_over(Alert alert) {
    ports::Toast toast{
        .sender_id = sender_id,
        .app_name = app_name,
        .title = alert.title,
        .body = alert.body,
        .duration = ports::ToastDuration::Long,
    };
    ports::WindowHost* host = &windows;
    auto on_click = [host, scripts = scripts, url = std::move(alert.url)] {
      if (url.empty())
        windows::show_main(*host);
      else
        nav_in_main(*host, scripts, url);
    };
    auto on_outcome = [weak = weak_from_this(), title = std::move(alert.title),
                       body = std::move(alert.body)](ports::ToastOutcome outcome) {
      if (auto self = weak.lock()) self->settle(outcome, title, body);
    };
    notifier.show_toast(toast, std::move(on_click), std::move(on_outcome));
  }

  void settle(ports::ToastOutcome outcome, const std::string& title, const std::string& body) {
    if (outcome == ports::ToastOutcome::Refused) {
      // Handed over before the next alert, so the notifier shows it first.
      log.write(base::log_text::kToastFallback);
      notifier.show_plain(ports::PlainNotification{app_name, title, body});
    }
    {
      std::lock_guard lock(mutex);
      in_flight = false;
    }
    pump();
  }
};

Alerts::Alerts(ports::WindowHost& windows, ports::Notifier& notifier,
               const base::DebugLog& log, windows::PageScripts scripts, std::string sender_id,
               std::string app_name, std::size_t capacity, DiagnosticSink diagnostics)
    : state_(std::make_shared<State>(windows, notifier, log, std::move(scripts),
                                     std::move(sender_id), std::move(app_name), capacity,
                                     std::move(diagnostics))) {}

Alerts::~Alerts() = default;

void Alerts::show(std::string_view title, std::string_view body, std::string_view url) {
  state_->enqueue(Alert{std::string(title), std::string(body), std::string(url)});
}

std::size_t Alerts::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace velquor::desktop
