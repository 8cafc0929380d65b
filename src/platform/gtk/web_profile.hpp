#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

// The one persistent engine profile that all four windows share: one web
// context over one website-data manager, so cookies and storage (and with
// them the site's login) are common to the main window and the pop-outs and
// survive a restart. Also holds the user content (the injected page script)
// and the settings every view uses.
//
// Data lives under $XDG_DATA_HOME/<identifier> (default ~/.local/share),
// the cache under $XDG_CACHE_HOME/<identifier>; cookies in an SQLite file in
// the data directory. WebKit's sandbox stays as the engine configures it.
//
// Threads: main thread only.
class WebProfile {
 public:
  // Fails with a description when the data directories cannot be created.
  static std::expected<WebProfile, std::string> create(std::string_view identifier,
                                                       std::string_view page_script);

  WebKitWebContext* context() const { return context_.get(); }
  WebKitUserContentManager* content() const { return content_.get(); }
  WebKitSettings* settings() const { return settings_.get(); }

#ifdef VELQUOR_BRIDGE_MESSAGES
  // The alternative bridge transport needs a content manager per view (see
  // bridge_messages.hpp). `prepare` adds the transport's parts to each one.
  void set_view_content_hook(std::function<void(WebKitUserContentManager*)> prepare) {
    prepare_content_ = std::move(prepare);
  }
  // A view of this profile with a content manager of its own, sharing the
  // web process of `related` when given.
  WebKitWebView* make_view(WebKitWebView* related) const;
#endif

 private:
  WebProfile() = default;

  GObjectPtr<WebKitWebsiteDataManager> data_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitSettings> settings_;
#ifdef VELQUOR_BRIDGE_MESSAGES
  std::string page_script_;
  std::function<void(WebKitUserContentManager*)> prepare_content_;
#endif
};

}  // namespace velquor::platform::gtk
