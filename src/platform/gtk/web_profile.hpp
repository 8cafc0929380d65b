#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/sandbox_probe.hpp"

namespace velquor::platform::gtk {

// Whether a view's page keeps its timers' pace while the view is hidden.
enum class HiddenPace { Throttled, Kept };

// The one persistent engine profile that all four windows share: one web
// context over one website-data manager, so cookies and storage (and with
// them the site's login) are common to the main window and the pop-outs and
// survive a restart. Also holds the user content (the injected page script)
// and the settings every view uses.
//
// Data lives under $XDG_DATA_HOME/<identifier> (default ~/.local/share),
// the cache under $XDG_CACHE_HOME/<identifier>; cookies in an SQLite file in
// the data directory.
//
// Web processes run in the engine's bubblewrap sandbox. Where it cannot start
// (a kernel without user namespaces), the profile runs them unsandboxed and
// says so once on standard error rather than leaving every window blank.
//
// Each view gets a user content manager of its own, holding the page API
// script and whatever the bridge's transport adds to it (`prepare`), so that
// a script message names the view that sent it.
//
// The engine slows the timers of a hidden page, as browsers do for background
// tabs. A view made with HiddenPace::Kept is exempt (it gets settings of its
// own, alike in all else); the other views share one settings object.
//
// Threads: main thread only.
class WebProfile {
 public:
  // Fails with a description when the data directories cannot be created.
  // `sandbox` tells whether the web processes can run sandboxed.
  static std::expected<WebProfile, std::string> create(std::string_view identifier,
                                                       std::string_view page_script, SandboxProbe& sandbox);

  WebKitWebContext* context() const { return context_.get(); }
  // The settings of views whose hidden pages are throttled.
  WebKitSettings* settings() const { return settings_.get(); }
  bool sandboxed() const { return sandboxed_; }

  // Adds the transport's parts to each view's content manager.
  void set_view_content_hook(std::function<void(WebKitUserContentManager*)> prepare) {
    prepare_content_ = std::move(prepare);
  }
  // Lets the transport forget a content manager whose view is going.
  void set_view_release_hook(std::function<void(WebKitUserContentManager*)> release) {
    release_content_ = std::move(release);
  }
  // A new view of this profile (a floating reference) with a content manager
  // of its own, sharing the web process of `related` when given.
  WebKitWebView* make_view(WebKitWebView* related, HiddenPace pace) const;
  // Called by the owner of a view made here before it lets the view go.
  void release_view(WebKitWebView* view) const;

 private:
  WebProfile() = default;

  GObjectPtr<WebKitWebsiteDataManager> data_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  GObjectPtr<WebKitSettings> paced_settings_;
  std::string page_script_;
  std::function<void(WebKitUserContentManager*)> prepare_content_;
  std::function<void(WebKitUserContentManager*)> release_content_;
  bool sandboxed_ = false;
};

}  // namespace velquor::platform::gtk
