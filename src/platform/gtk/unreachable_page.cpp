#include "platform/gtk/unreachable_page.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pages/local_pages.hpp"
#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {
namespace {

using windows::LoadError;

// The engine reports a failed load with the network library's own error, or
// with one of its own domains for what it decided itself.
LoadError classify(const GError* error) {
  if (error == nullptr) return LoadError::Other;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return LoadError::Cancelled;
      case WEBKIT_NETWORK_ERROR_FAILED:
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return LoadError::ConnectionFailed;
      default: return LoadError::Other;  // unknown protocol, missing file
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadError::Policy;
  if (error->domain == WEBKIT_PLUGIN_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
    return LoadError::Other;
  if (error->domain == G_RESOLVER_ERROR) return LoadError::NameNotResolved;
  if (error->domain == G_TLS_ERROR) return LoadError::Tls;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: return LoadError::Cancelled;
      case G_IO_ERROR_CONNECTION_REFUSED: return LoadError::ConnectionRefused;
      case G_IO_ERROR_TIMED_OUT: return LoadError::TimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return LoadError::Offline;
      default: return LoadError::ConnectionFailed;
    }
  }
  // The HTTP library's own errors (a broken answer, too many redirects).
  return LoadError::ConnectionFailed;
}

// Whether a 5xx answer brings a page of the site's own to show.
bool carries_own_page(WebKitURIResponse* response) {
  std::optional<std::uint64_t> declared;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* length = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Length") : nullptr;
  if (length != nullptr) {
    std::uint64_t value = 0;
    const std::string_view text(length);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) declared = value;
  }
  const char* mime = webkit_uri_response_get_mime_type(response);
  return windows::is_own_error_page(mime != nullptr ? mime : "", declared);
}

// Rounded up, so the page never promises a retry sooner than it comes.
std::chrono::seconds whole_seconds(windows::LoadRetry::Duration wait) {
  return std::chrono::ceil<std::chrono::seconds>(wait);
}

}  // namespace

UnreachablePage::UnreachablePage(WebKitWebView* view, std::string label, std::string local_origin)
    : view_(view),
      label_(std::move(label)),
      local_origin_(std::move(local_origin)),
      page_prefix_(local_origin_ + "/unreachable.html"),
      retry_([] { return std::chrono::steady_clock::now(); }) {
  load_failed_ = SignalConnection(view, "load-failed", G_CALLBACK(&on_load_failed), this);
  tls_failed_ = SignalConnection(view, "load-failed-with-tls-errors", G_CALLBACK(&on_tls_failed), this);
  decide_policy_ = SignalConnection(view, "decide-policy", G_CALLBACK(&on_decide_policy), this);
  load_changed_ = SignalConnection(view, "load-changed", G_CALLBACK(&on_load_changed), this);
  network_changed_ = SignalConnection(g_network_monitor_get_default(), "network-changed",
                                      G_CALLBACK(&on_network_changed), this);
}

UnreachablePage::~UnreachablePage() {
  // Signals first, so no handler runs while the sources go.
  load_failed_.disconnect();
  tls_failed_.disconnect();
  decide_policy_.disconnect();
  load_changed_.disconnect();
  network_changed_.disconnect();
  show_page_.reset();
  retry_timer_.reset();
}

bool UnreachablePage::is_own_page(const char* address) const {
  if (address == nullptr) return false;
  const std::string_view text(address);
  return text.starts_with(page_prefix_) &&
         (text.size() == page_prefix_.size() || text[page_prefix_.size()] == '?' ||
          text[page_prefix_.size()] == '#');
}

gboolean UnreachablePage::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                         gpointer self) {
  return base::guarded("load failed", FALSE, [&]() -> gboolean {
    auto* page = static_cast<UnreachablePage*>(self);
    LoadError kind = classify(error);
    if (kind == LoadError::Cancelled && error != nullptr && error->domain == G_IO_ERROR) {
      // The network library's cancellation, not the engine's: the engine
      // answers it with its own error page, which would replace whatever
      // load is under way. When no other load has started since, nothing
      // else is coming and the window would keep that page for good: a
      // failure, tried again. Otherwise the load that replaced it goes on.
      const bool replaced = uri == nullptr || page->loading_ != uri || page->is_own_page(uri);
      base::diagnose(page->label_ + " load of " + (uri != nullptr ? uri : "(none)") +
                     " cancelled below the engine (" + g_quark_to_string(error->domain) + " " +
                     std::to_string(error->code) + ": " + error->message + ")" +
                     (replaced ? "; another load replaced it" : ""));
      if (replaced) return TRUE;
      kind = LoadError::ConnectionFailed;
    }
    // A name that does not resolve while the desktop knows of no network at
    // all is the network's absence, not the name's.
    if (kind == LoadError::NameNotResolved &&
        !g_network_monitor_get_network_available(g_network_monitor_get_default()))
      kind = LoadError::Offline;
    // TRUE keeps the engine's own error page away.
    return page->fail(uri, kind, 0, error != nullptr ? error->message : "") ? TRUE : FALSE;
  });
}

gboolean UnreachablePage::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                        GTlsCertificateFlags errors, gpointer self) {
  // Never webkit_web_context_allow_tls_certificate_for_host(): the failure
  // stands, and the page says so. TRUE also keeps "load-failed" from
  // following, so the failure is counted once.
  return base::guarded("TLS failure", FALSE, [&]() -> gboolean {
    char detail[48];
    std::snprintf(detail, sizeof detail, "certificate flags 0x%x", static_cast<unsigned>(errors));
    static_cast<UnreachablePage*>(self)->fail(uri, LoadError::Tls, 0, detail);
    return TRUE;
  });
}

// A 5xx answer to the top-level document is a site that cannot serve it now.
// When the answer brings a page of the site's own (windows::is_own_error_page),
// that page shows and the retry runs behind it; otherwise the answer is
// ignored (so an empty or foreign body never shows) and the failure handled
// as any other. Every other decision is left to the window's own handler.
gboolean UnreachablePage::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  return base::guarded("response policy", FALSE, [&]() -> gboolean {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
    if (status < 500 || status > 599) return FALSE;
    const char* uri = webkit_uri_response_get_uri(response);
    auto* page = static_cast<UnreachablePage*>(self);
    if (carries_own_page(response)) {
      page->retry_behind_answer(uri, static_cast<int>(status));
      return FALSE;
    }
    if (!page->fail(uri, LoadError::ServerError, static_cast<int>(status), "server error"))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  });
}

void UnreachablePage::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  base::guarded("load changed", [&] {
    auto* page = static_cast<UnreachablePage*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED)
      page->loading_ = uri != nullptr ? uri : "";
    if (uri == nullptr || page->is_own_page(uri)) return;
    if (event == WEBKIT_LOAD_STARTED) {
      page->answer_shown_ = false;
      page->retry_.started(uri);
      if (!page->retry_.wait_left()) page->retry_timer_.reset();
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      // The site's own page of a 5xx answer is no success: its retry stays.
      if (std::exchange(page->answer_shown_, false)) return;
      page->retry_.committed();
      page->retry_timer_.reset();
      page->show_page_.reset();
    }
  });
}

void UnreachablePage::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  base::guarded("network changed", [&] {
    auto* page = static_cast<UnreachablePage*>(self);
    if (const auto wait = page->retry_.network_changed(available != FALSE)) page->arm(*wait);
  });
}

gboolean UnreachablePage::on_retry_due(gpointer self) {
  base::guarded("retry", [&] {
    auto* page = static_cast<UnreachablePage*>(self);
    page->retry_timer_.fired();
    if (const auto address = page->retry_.take_due()) {
      webkit_web_view_load_uri(page->view_, address->c_str());
    } else if (const auto left = page->retry_.wait_left()) {
      page->arm(*left);  // the timer fired a little early
    }
  });
  return G_SOURCE_REMOVE;
}

gboolean UnreachablePage::on_show_page(gpointer self) {
  base::guarded("show unreachable page", [&] {
    auto* page = static_cast<UnreachablePage*>(self);
    page->show_page_.fired();
    webkit_web_view_load_uri(page->view_, page->pending_page_.c_str());
  });
  return G_SOURCE_REMOVE;
}

bool UnreachablePage::fail(const char* address, LoadError error, int status, const char* detail) {
  if (address == nullptr) return false;
  const auto wait = retry_.failed(address, error);
  if (!wait) return false;
  const auto seconds = whole_seconds(*wait);
  const std::string_view reason = windows::reason_code(error);
  base::diagnose(label_ + " could not load " + address + " (" + std::string(reason) + ": " +
                 (detail != nullptr ? detail : "") + "); retrying in " +
                 std::to_string(seconds.count()) + " s");
  pending_page_ = pages::unreachable_page_address(
      local_origin_, {.address = address, .reason = reason, .status = status, .retry_in = seconds});
  // Loaded from the main loop rather than inside the engine's signal, which
  // is still finishing the failed load.
  show_page_ = SourceId(g_idle_add(&on_show_page, this));
  arm(*wait);
  return true;
}

void UnreachablePage::retry_behind_answer(const char* address, int status) {
  if (address == nullptr) return;
  const auto wait = retry_.failed(address, LoadError::ServerError);
  if (!wait) return;
  base::diagnose(label_ + " could not load " + address + " (server: status " + std::to_string(status) +
                 ", showing the site's own page); retrying in " +
                 std::to_string(whole_seconds(*wait).count()) + " s");
  answer_shown_ = true;
  show_page_.reset();
  arm(*wait);
}

void UnreachablePage::arm(windows::LoadRetry::Duration wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  retry_timer_ = SourceId(g_timeout_add(static_cast<guint>(ms < 0 ? 0 : ms), &on_retry_due, this));
}

}  // namespace velquor::platform::gtk
