#include "platform/win32/page_notifier.hpp"

#include <algorithm>
#include <mutex>

#include "base/exception_barrier.hpp"
#include "platform/win32/describe.hpp"

namespace velquor::platform::win32 {
namespace {

constexpr UINT kWakeMessage = WM_APP + 3;
constexpr std::string_view kDefaultAction = "default";

}  // namespace

// News from the service's handlers, which may run on any thread, waiting
// for the main thread. Shared with the handlers, which may outlive the
// notifier: once it is closed, their news is dropped.
struct Win32PageNotifier::Inbox {
  std::mutex mutex;
  std::deque<std::pair<std::uint32_t, News>> news;
  HWND window = nullptr;
  bool open = true;

  void post(std::uint32_t id, News item) {
    // Posted under the lock: once the notifier has closed the inbox, its
    // window may be gone.
    std::lock_guard lock(mutex);
    if (!open) return;
    const bool wake = news.empty();
    news.emplace_back(id, std::move(item));
    // One wake per batch: the main thread takes everything that is there.
    if (wake) ::PostMessageW(window, kWakeMessage, 0, 0);
  }
};

Win32PageNotifier::Win32PageNotifier(ToastService& toasts, std::string sender_id, Limits limits)
    : toasts_(toasts), sender_id_(std::move(sender_id)), limits_(limits), inbox_(std::make_shared<Inbox>()) {}

std::expected<std::unique_ptr<Win32PageNotifier>, std::string> Win32PageNotifier::create(ToastService& toasts,
                                                                                       std::string sender_id,
                                                                                       Limits limits) {
  std::unique_ptr<Win32PageNotifier> self(new Win32PageNotifier(toasts, std::move(sender_id), limits));
  Win32PageNotifier* raw = self.get();
  auto window = MessageWindow::create(L"velquor.page_notifier", MessageWindow::Kind::MessageOnly,
                                      [raw](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                        if (message != kWakeMessage) return std::nullopt;
                                        raw->drain();
                                        return 0;
                                      });
  if (!window)
    return std::unexpected(describe("cannot create the page notifier's window (error {})",
                                    static_cast<unsigned long>(window.error())));
  self->window_ = std::move(*window);
  self->inbox_->window = self->window_->handle();
  return self;
}

Win32PageNotifier::~Win32PageNotifier() {
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->open = false;
  }
  // The toasts stay on the screen; the service lets their handlers go.
  for (const auto& [id, followed] : followed_) toasts_.forget_page(id);
}

void Win32PageNotifier::show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action,
                                       Closed on_closed) {
  ShowRequest show{note, std::move(on_shown), std::move(on_action), std::move(on_closed)};
  if (waiting_shows_ >= limits_.waiting) {
    // Refused in its turn, keeping nothing of the note but its answer.
    show = ShowRequest{{}, std::move(show.on_shown), nullptr, nullptr, true};
  }
  ++waiting_shows_;
  request(std::move(show));
}

void Win32PageNotifier::close_page_note(std::uint32_t id) { request(CloseRequest{id}); }

void Win32PageNotifier::request(Request request) {
  const bool wake = requests_.empty();
  requests_.push_back(std::move(request));
  if (wake) ::PostMessageW(window_->handle(), kWakeMessage, 0, 0);
}

void Win32PageNotifier::drain() {
  for (;;) {
    // The calls first, in order, those the callbacks make included; then
    // the news that came meanwhile.
    while (!requests_.empty()) {
      Request next = std::move(requests_.front());
      requests_.pop_front();
      if (auto* show_request = std::get_if<ShowRequest>(&next)) {
        --waiting_shows_;
        show(*show_request);
      } else {
        close(std::get<CloseRequest>(next).id);
      }
    }
    std::deque<std::pair<std::uint32_t, News>> news;
    {
      std::lock_guard lock(inbox_->mutex);
      news.swap(inbox_->news);
    }
    if (news.empty()) return;
    for (auto& [id, item] : news) receive(id, std::move(item));
  }
}

std::uint32_t Win32PageNotifier::next_id() {
  // Zero is no id; after a wrap, ids still followed are skipped.
  do {
    if (++last_id_ == 0) last_id_ = 1;
  } while (followed_.contains(last_id_));
  return last_id_;
}

void Win32PageNotifier::show(ShowRequest& request) {
  auto report = [&request](std::optional<std::uint32_t> id) {
    if (request.on_shown) base::guarded("page notification shown", [&] { request.on_shown(id); });
  };
  if (request.refused) return report(std::nullopt);

  PageToast toast{sender_id_, request.note.title, request.note.body, {}, request.note.urgency, request.note.silent};
  Followed followed{std::move(request.on_action), std::move(request.on_closed), {}, false};
  for (const auto& [key, label] : request.note.actions) {
    if (key == kDefaultAction) {
      followed.has_default = true;
    } else if (toast.buttons.size() < kMaxToastButtons) {
      toast.buttons.push_back(label);
      followed.button_keys.push_back(key);
    }
  }

  const std::uint32_t id = next_id();
  PageToastHandlers handlers{
      [inbox = inbox_, id](std::string arguments) { inbox->post(id, Activated{std::move(arguments)}); },
      [inbox = inbox_, id](ToastDismissal dismissal) { inbox->post(id, dismissal); }};
  if (toasts_.show_page(id, toast, std::move(handlers)) != ports::ToastOutcome::Shown)
    return report(std::nullopt);

  if (followed_.size() >= limits_.followed && !order_.empty()) {
    // Let the oldest go: it stays on the screen, unfollowed.
    closed(order_.front());
  }
  followed_.emplace(id, std::move(followed));
  order_.push_back(id);
  report(id);
}

void Win32PageNotifier::close(std::uint32_t id) {
  if (!followed_.contains(id)) return;
  toasts_.hide_page(id);
  closed(id);
}

void Win32PageNotifier::closed(std::uint32_t id) {
  const auto it = followed_.find(id);
  if (it == followed_.end()) return;
  Followed followed = std::move(it->second);
  followed_.erase(it);
  std::erase(order_, id);
  toasts_.forget_page(id);
  if (followed.on_closed) base::guarded("page notification closed", [&] { followed.on_closed(); });
}

void Win32PageNotifier::receive(std::uint32_t id, News news) {
  const auto it = followed_.find(id);
  if (it == followed_.end()) return;  // closed or let go meanwhile
  if (std::holds_alternative<ToastDismissal>(news)) {
    // Dismissed, timed out or failed: the system says nothing more of it.
    closed(id);
    return;
  }
  const auto activation =
      page_toast_activation(std::get<Activated>(news).arguments, it->second.button_keys.size());
  if (!activation) {
    base::diagnose("a page notification's activation was not the notifier's own; ignored");
    return;
  }
  std::optional<std::string> key;
  if (activation->button) {
    key = it->second.button_keys[*activation->button];
  } else if (it->second.has_default) {
    key = std::string(kDefaultAction);
  }
  // The system takes a clicked toast away: the action, then the close.
  // The action's callback only queues what it asks of this notifier, so the
  // note is still followed afterwards.
  if (key && it->second.on_action)
    base::guarded("page notification action", [&] { it->second.on_action(*key); });
  closed(id);
}

}  // namespace velquor::platform::win32
