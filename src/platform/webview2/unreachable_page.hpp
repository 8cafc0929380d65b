#pragma once

#include <windows.h>
#include <WebView2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/lifeline.hpp"
#include "windows/load_retry.hpp"

namespace velquor::platform::webview2 {

// Shows the shell's unreachable page in one view whose site cannot be
// reached, and takes the view back to the site once it answers; the
// WebView2 side of what the GTK windows do.
//
// A failure counts when the view's latest top-level navigation to an
// http(s) address ends (NavigationCompleted) with a WebErrorStatus of
// reachability (load_error_of); windows::LoadRetry decides that and when to
// try again. The view then goes to the local page
// "<local origin>/unreachable.html" with the address, the reason and the
// wait in its query, from a posted job, never inside the engine's event; a
// navigation elsewhere before the job runs drops it. A 5xx answer stays on
// screen as the engine shows it (it may be the site's own notice) and is
// tried again behind it. The network's return brings a waiting attempt
// forward. The page is the local origin's like the other local pages, with
// their access and no more; the failed address reaches it percent-encoded
// in its query, and the page shows it as text only.
//
// Threads: main thread only. Owned by the view's record; its jobs do
// nothing once it is gone.
class UnreachablePage {
 public:
  struct Hooks {
    std::string label;         // the window's, for the diagnostics
    std::string local_origin;  // "velquor-app://localhost"
    // Runs a job later on the main thread, and once `wait` has passed.
    std::function<void(std::function<void()>)> post;
    std::function<void(std::chrono::milliseconds wait, std::function<void()>)> post_after;
    // Sends the view to `address`; nothing when the view is not there.
    std::function<void(const std::wstring& address)> navigate;
  };

  UnreachablePage(Hooks hooks, windows::LoadRetry::Clock clock);
  UnreachablePage(const UnreachablePage&) = delete;
  UnreachablePage& operator=(const UnreachablePage&) = delete;

  // NavigationStarting of a navigation the shell lets go on.
  void started(UINT64 id, std::wstring address);
  // A DownloadStarting: the navigation under way ends as a download.
  void download_started() { downloads_ = true; }
  // NavigationCompleted.
  void completed(UINT64 id, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS error, int http_status);
  // The desktop's network came (`available`) or went.
  void network_changed(bool available);

 private:
  bool is_own_page(std::string_view address) const;
  void arm(windows::LoadRetry::Duration wait);
  void retry_due();

  Hooks hooks_;
  windows::LoadRetry retry_;
  // The latest navigation (NavigationStarting's id and address), and
  // whether it turned into a download.
  UINT64 navigation_ = 0;
  std::wstring address_;
  bool downloads_ = false;
  // Bumped whenever a pending attempt or a pending page is replaced, so
  // that the job of the old one does nothing.
  int armed_ = 0;
  int page_pending_ = 0;
  // Last, so that it ends before anything else goes.
  base::Lifeline<UnreachablePage> lifeline_{*this};
};

}  // namespace velquor::platform::webview2
