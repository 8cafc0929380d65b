/*
 * Follows one view's navigations and, when its site cannot be reached, shows the local page and
 * tries again later. started() records the latest navigation, completed() judges how it ended, and
 * retry_ decides whether and when to try again. A wait goes through arm() to a timer and then
 * retry_due(), which navigates and so leads back to started(). Posted jobs cannot be withdrawn;
 * each carries the counter value it was made with and does nothing once armed_ or page_pending_
 * has moved on.
 */
#include "platform/webview2/unreachable_page.hpp"

#include <algorithm>
#include <utility>

#include "base/diagnostics.hpp"
#include "pages/local_pages.hpp"
#include "platform/webview2/navigation_errors.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::webview2 {
namespace {

// Rounded up, so the page never promises an attempt sooner than it comes.
std::chrono::seconds whole_seconds(windows::LoadRetry::Duration wait) {
  return std::chrono::ceil<std::chrono::seconds>(wait);
}

}  // namespace

UnreachablePage::UnreachablePage(Hooks hooks, windows::LoadRetry::Clock clock)
    : hooks_(std::move(hooks)), retry_(std::move(clock)) {}

bool UnreachablePage::is_own_page(std::string_view address) const {
  const std::string page = hooks_.local_origin + "/unreachable.html";
  // The next character has to end the path: "/unreachable.html?x" is the page,
  // "/unreachable.htmlx" is not.
  return address.starts_with(page) &&
         (address.size() == page.size() || address[page.size()] == '?' || address[page.size()] == '#');
}

void UnreachablePage::started(UINT64 id, std::wstring address) {
  navigation_ = id;
  address_ = std::move(address);
  downloads_ = false;
  const std::string text = win32::to_utf8(address_);
  // The id above is recorded even for the local page, so a late completion of the site's
  // navigation no longer matches. The counters stay, so the waiting attempt goes on behind the
  // page.
  if (is_own_page(text)) return;
  // Anything else the view goes to replaces a page not shown yet; an
  // attempt still waiting stays only for its own address.
  ++page_pending_;
  retry_.started(text);
  if (!retry_.wait_left()) ++armed_;
}

void UnreachablePage::completed(UINT64 id, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS error,
                                int http_status) {
  // A navigation that a newer one replaced, or one the shell cancelled
  // before it started, is not the view's.
  if (id != navigation_ || !hooks_.post || !hooks_.post_after) return;
  const std::string address = win32::to_utf8(address_);
  if (is_own_page(address)) return;
  // Decided by status before `succeeded` is looked at, and it returns even without a wait, so the
  // site's answer is never replaced by the local page.
  if (http_status >= 500 && http_status <= 599) {
    if (const auto wait = retry_.failed(address, windows::LoadError::ServerError)) {
      base::diagnose(hooks_.label + " could not load " + address + " (server: status " +
                     std::to_string(http_status) + ", showing the answer); retrying in " +
                     std::to_string(whole_seconds(*wait).count()) + " s");
      arm(*wait);
    }
    return;
  }
  if (succeeded) {
    retry_.committed();
    // Turns a timer still running for an earlier failure into a no-op.
    ++armed_;
    return;
  }
  const windows::LoadError kind = load_error_of(error, downloads_);
  const auto wait = retry_.failed(address, kind);
  if (!wait) return;
  const std::string_view reason = windows::reason_code(kind);
  base::diagnose(hooks_.label + " could not load " + address + " (" + std::string(reason) +
                 ": web error status " + std::to_string(static_cast<int>(error)) + "); retrying in " +
                 std::to_string(whole_seconds(*wait).count()) + " s");
  const std::wstring page = win32::to_wide(pages::unreachable_page_address(
      hooks_.local_origin,
      {.address = address, .reason = reason, .status = 0, .retry_in = whole_seconds(*wait)}));
  // If this is page 3 and a navigation elsewhere raises the counter to 4 before the job runs, 3 no
  // longer matches and the page is dropped.
  const int pending = ++page_pending_;
  hooks_.post([watch = lifeline_.watch(), pending, page] {
    UnreachablePage* self = watch.get();
    if (self != nullptr && self->page_pending_ == pending) self->hooks_.navigate(page);
  });
  arm(*wait);
}

void UnreachablePage::network_changed(bool available) {
  if (const auto wait = retry_.network_changed(available)) arm(*wait);
}

void UnreachablePage::arm(windows::LoadRetry::Duration wait) {
  // A new wait replaces the old one: the earlier timer still fires, but finds a different number.
  // Rounding up to milliseconds keeps the timer from being set short, and a negative wait becomes
  // zero.
  const int armed = ++armed_;
  const auto ms =
      std::max(std::chrono::milliseconds::zero(), std::chrono::ceil<std::chrono::milliseconds>(wait));
  hooks_.post_after(ms, [watch = lifeline_.watch(), armed] {
    UnreachablePage* self = watch.get();
    if (self != nullptr && self->armed_ == armed) self->retry_due();
  });
}

void UnreachablePage::retry_due() {
  // With neither an address due nor a wait left, nothing is pending and the chain of timers ends
  // here.
  if (const auto address = retry_.take_due()) {
    hooks_.navigate(win32::to_wide(*address));
  } else if (const auto left = retry_.wait_left()) {
    arm(*left);  // the timer fired a little early
  }
}

}  // namespace velquor::platform::webview2
