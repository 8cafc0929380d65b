#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/glib/glib_handles.hpp"
#include "windows/load_retry.hpp"

namespace velquor::platform::gtk {

// Shows the shell's unreachable page in a window whose page cannot be loaded,
// and takes the window back to that page once the site answers.
//
// A failure counts when the top-level document of an http(s) address does
// not load for a reason of reachability (no network, DNS, refused, timed
// out, a TLS error, a 5xx answer); windows::LoadRetry decides that and when
// to try again. The window then shows the local page
// "<local origin>/unreachable.html" with the address and the reason in its
// query; a 5xx answer that brings a page of the site's own shows that page
// instead, and is retried all the same. A TLS error is never bypassed: no certificate is ever allowed here.
// A load the engine itself cancelled shows nothing; one the network library
// cancelled while no other load had started counts as a failure, and the
// engine's own error page never replaces a load under way.
// When GIO's network monitor reports the network, a pending retry comes at
// once. The window's title and the pool's records are left alone, so the
// rest of the shell sees the window as showing its page.
//
// Threads: main thread only. Owned by the window; must go before the view.
class UnreachablePage {
 public:
  UnreachablePage(WebKitWebView* view, std::string label, std::string local_origin);
  ~UnreachablePage();
  UnreachablePage(const UnreachablePage&) = delete;
  UnreachablePage& operator=(const UnreachablePage&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_retry_due(gpointer self);
  static gboolean on_show_page(gpointer self);

  // Returns true when the failure shows the page.
  bool fail(const char* address, windows::LoadError error, int status, const char* detail);
  // A 5xx answer whose own page shows: the retry is armed all the same.
  void retry_behind_answer(const char* address, int status);
  void arm(windows::LoadRetry::Duration wait);
  bool is_own_page(const char* address) const;

  WebKitWebView* view_;
  std::string label_;
  std::string local_origin_;
  std::string page_prefix_;  // the unreachable page's address up to its query
  windows::LoadRetry retry_;
  std::string pending_page_;  // the unreachable page address about to be loaded
  // The address of the top-level load last started (or redirected to), the
  // unreachable page's own included.
  std::string loading_;
  // The load under way is a 5xx answer whose own page shows; its commit
  // does not end the retry.
  bool answer_shown_ = false;
  SourceId show_page_;
  SourceId retry_timer_;
  SignalConnection load_failed_;
  SignalConnection tls_failed_;
  SignalConnection decide_policy_;
  SignalConnection load_changed_;
  SignalConnection network_changed_;
};

}  // namespace velquor::platform::gtk
