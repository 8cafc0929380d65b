/*
 * Decides which failed page loads are worth repeating and when. failed() filters by error and
 * address, then stores the address and a due time; take_due() hands that address out once the time
 * has come, and the outcome returns through failed() or committed(). The object only keeps state
 * and reads the clock, so the caller must run the timer and start the loads. due_ has meaning only
 * while state_ is Waiting.
 */
#include "windows/load_retry.hpp"

#include <algorithm>
#include <utility>

#include "url/url.hpp"

namespace velquor::windows {

bool is_unreachable(LoadError error) { return !reason_code(error).empty(); }

// This table also decides what is retried: an error with a code makes is_unreachable() true, and
// failed() then schedules a retry.
std::string_view reason_code(LoadError error) {
  switch (error) {
    case LoadError::Offline: return "offline";
    case LoadError::NameNotResolved: return "dns";
    case LoadError::ConnectionRefused: return "refused";
    case LoadError::TimedOut: return "timeout";
    case LoadError::ConnectionFailed: return "network";
    case LoadError::Tls: return "tls";
    case LoadError::ServerError: return "server";
    case LoadError::Cancelled:
    case LoadError::Policy:
    case LoadError::Other: return {};
  }
  return {};
}

bool is_own_error_page(std::string_view mime_type, std::optional<std::uint64_t> declared_length) {
  // An absent length does not equal zero, so an answer without one can still count as a page.
  if (declared_length == 0u) return false;
  const auto same = [](std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
      // Only the first argument is folded to lower case, so the second must already be lower case.
      return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
    });
  };
  // The engine gives the type without its parameters.
  return same(mime_type, "text/html") || same(mime_type, "application/xhtml+xml");
}

namespace {

// Only web addresses are tried again: a failed load of anything else (the
// local pages, a custom scheme) would fail the same way every time.
bool is_web_address(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

}  // namespace

LoadRetry::LoadRetry(Clock clock, Duration first, Duration longest)
    : clock_(std::move(clock)), first_(first), longest_(std::max(first, longest)) {}

LoadRetry::Duration LoadRetry::wait_after(std::size_t failures) const {
  Duration wait = first_;
  // With 2 s and 60 s the waits run 2, 4, 8, 16, 32, then 60. Stopping at the limit also keeps a
  // long series of failures from overflowing the duration.
  for (std::size_t i = 1; i < failures && wait < longest_; ++i) wait *= 2;
  return std::min(wait, longest_);
}

std::optional<LoadRetry::Duration> LoadRetry::failed(std::string_view address, LoadError error) {
  if (!is_unreachable(error) || !is_web_address(address)) return std::nullopt;
  ++failures_;
  const Duration wait = wait_after(failures_);
  state_ = State::Waiting;
  address_ = address;
  due_ = clock_() + wait;
  return wait;
}

std::optional<LoadRetry::Duration> LoadRetry::network_changed(bool available) {
  if (!available || state_ != State::Waiting) return std::nullopt;
  const auto now = clock_();
  auto earliest = last_attempt_ ? *last_attempt_ + first_ : now;
  // The retry can only move forward in time, never back. With first_ at 2 s, a last attempt at 10
  // s and due_ at 15 s, a network report at 11 s moves due_ to 12 s and returns 1 s.
  due_ = std::min(due_, std::max(now, earliest));
  return std::max(Duration::zero(), due_ - now);
}

std::optional<std::string> LoadRetry::take_due() {
  if (state_ != State::Waiting) return std::nullopt;
  const auto now = clock_();
  // A timer that fires early changes nothing, and wait_left() tells how much longer to wait.
  if (now < due_) return std::nullopt;
  state_ = State::Loading;
  last_attempt_ = now;
  return address_;
}

std::optional<LoadRetry::Duration> LoadRetry::wait_left() const {
  if (state_ != State::Waiting) return std::nullopt;
  return std::max(Duration::zero(), due_ - clock_());
}

void LoadRetry::started(std::string_view address) {
  // The retry's own load starts at the address it retries; anything else
  // takes the window somewhere new, and that load's outcome counts instead.
  if (state_ == State::Loading && address == address_) return;
  // A new load of the same address while waiting also cancels the pending retry. failures_ is
  // kept, so another failure still lengthens the wait.
  if (state_ != State::Idle) state_ = State::Idle;
}

void LoadRetry::committed() {
  state_ = State::Idle;
  failures_ = 0;
  address_.clear();
  last_attempt_.reset();
}

}  // namespace velquor::windows
