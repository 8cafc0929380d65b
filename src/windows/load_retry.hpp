#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::windows {

// Why a window's top-level document did not load, as the platform reports it.
enum class LoadError {
  Offline,            // no route to the network
  NameNotResolved,    // the host name did not resolve
  ConnectionRefused,  // nothing listens at the address
  TimedOut,           // the server did not answer in time
  ConnectionFailed,   // any other transport failure (reset, closed, proxy, unknown)
  Tls,                // the certificate or the handshake was refused
  ServerError,        // the server answered the document with a 5xx status
  Cancelled,          // another load replaced this one, or it was stopped
  Policy,             // the shell itself ignored the response (download, new window)
  Other,              // not a reachability problem: unknown scheme, missing file, plugin
};

// True for the failures that mean "the site cannot be reached right now": the
// window then shows the unreachable page and retries. A cancelled load, one
// the shell's own policy stopped, and the rest are not shown as a failure.
bool is_unreachable(LoadError error);

// The short code the unreachable page maps to its text ("dns", "tls", ...);
// empty for errors that are not shown.
std::string_view reason_code(LoadError error);

// Whether a 5xx answer to a window's document carries a page of the site's
// own, such as a maintenance notice that says when the site comes back: an
// HTML document that is not declared empty (`declared_length` is the
// answer's Content-Length, when it has one). The window then shows that page
// rather than the shell's unreachable page, which knows less, and still tries
// again as for any failure: the retry loads the address anew while the
// site's page shows, until a page that is no failure commits.
bool is_own_error_page(std::string_view mime_type, std::optional<std::uint64_t> declared_length);

// When a window whose page could not be reached tries again.
//
// After a failed load of an http(s) address the window waits, then loads the
// same address again; each failure in a row doubles the wait, from `first`
// up to `longest`. When the desktop reports the network back, a waiting
// window retries at once, though never sooner than `first` after its last
// attempt, so that a flapping network cannot turn into a reload loop. A page
// that commits (anything but the unreachable page itself) ends it all and
// the next failure starts from `first` again; a load that starts elsewhere
// while the window waits (the pool sending it to a new chart, a link)
// replaces the pending retry.
//
// The clock is injected so that tests drive time. One instance per window,
// used on one thread.
class LoadRetry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Duration = std::chrono::steady_clock::duration;

  static constexpr std::chrono::seconds kFirstWait{2};
  static constexpr std::chrono::seconds kLongestWait{60};

  explicit LoadRetry(Clock clock, Duration first = kFirstWait, Duration longest = kLongestWait);

  // A top-level load of `address` failed. Returns the wait before the retry
  // when the window should show the unreachable page and retry; nullopt when
  // the failure is not one to retry (see is_unreachable) or the address is
  // not an http(s) address, and then nothing changes.
  std::optional<Duration> failed(std::string_view address, LoadError error);

  // The desktop's network state changed. When the network is available and
  // a retry is pending, brings it forward and returns the new wait.
  std::optional<Duration> network_changed(bool available);

  // The retry timer fired: the address to load now, if one is due. The
  // window is then loading it and waits for its outcome.
  std::optional<std::string> take_due();

  // The wait left until the pending retry, if one is pending.
  std::optional<Duration> wait_left() const;

  // A load of `address` (not the unreachable page) has started.
  void started(std::string_view address);

  // A page other than the unreachable page has committed.
  void committed();

  // How many failures in a row so far; 0 after a commit.
  std::size_t failures() const { return failures_; }

 private:
  enum class State { Idle, Waiting, Loading };

  Duration wait_after(std::size_t failures) const;

  Clock clock_;
  Duration first_;
  Duration longest_;
  State state_ = State::Idle;
  std::string address_;
  std::size_t failures_ = 0;
  std::chrono::steady_clock::time_point due_{};
  std::optional<std::chrono::steady_clock::time_point> last_attempt_;
};

}  // namespace velquor::windows
