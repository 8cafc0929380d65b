#include "platform/gtk/web_profile.hpp"

#include <glib/gstdio.h>

#include <cstdio>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/diagnostics.hpp"
#include "base/start_timeline.hpp"
#include "platform/gtk/engine_memory.hpp"
#include "platform/gtk/private_dirs.hpp"
#include "platform/gtk/webkit_handles.hpp"

namespace velquor::platform::gtk {
namespace {

// The engine's name for its slowing of a hidden page's timers (to one firing
// a second at most, and slower the longer the page stays hidden).
constexpr const char* kHiddenPageTimerThrottling = "HiddenPageDOMTimerThrottling";

WebKitSettings* make_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // The shell never makes a window for a page; the page API's window.open
  // asks the desktop's opener instead, on a user gesture. Popups the engine
  // would open itself stay blocked.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

// Turns the engine feature off in `settings`; false when this engine has no
// feature of that name.
bool disable_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) != 0) continue;
    webkit_settings_set_feature_enabled(settings, feature, FALSE);
    found = true;
  }
  webkit_feature_list_unref(features);
  return found;
}

}  // namespace

std::expected<WebProfile, std::string> WebProfile::create(std::string_view identifier,
                                                          std::string_view page_script,
                                                          SandboxProbe& sandbox) {
  auto data_dir = make_private_profile_dir(g_get_user_data_dir(), identifier);
  if (!data_dir) return std::unexpected(data_dir.error());
  auto cache_dir = make_private_profile_dir(g_get_user_cache_dir(), identifier);
  if (!cache_dir) return std::unexpected(cache_dir.error());

  WebProfile profile;
  profile.data_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir->c_str(), "base-cache-directory", cache_dir->c_str(),
      nullptr));
  profile.context_ = GObjectPtr<WebKitWebContext>::adopt(make_bounded_web_context(profile.data_.get()));

  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(profile.data_.get());
  const std::filesystem::path cookie_file = *data_dir / "cookies.sqlite";
  // Made the user's alone before WebKit opens it; SQLite gives its journal
  // files the same mode.
  if (auto made = make_private_file(cookie_file); !made) return std::unexpected(made.error());
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Must be decided before the first web process starts.
  profile.sandboxed_ = sandbox.works();
  base::start_step("sandbox probe");
  webkit_web_context_set_sandbox_enabled(profile.context_.get(), profile.sandboxed_ ? TRUE : FALSE);
  if (!profile.sandboxed_)
    base::diagnose("the web-process sandbox (bubblewrap) cannot start here; "
                   "web pages run unsandboxed");

  profile.page_script_ = std::string(page_script);
  profile.settings_ = GObjectPtr<WebKitSettings>::adopt(make_settings());
  profile.paced_settings_ = GObjectPtr<WebKitSettings>::adopt(make_settings());
  if (!disable_feature(profile.paced_settings_.get(), kHiddenPageTimerThrottling))
    base::diagnose("this engine cannot keep a hidden page's timers at their pace; "
                   "alerts may come late while the main window is hidden");
  return profile;
}

WebKitWebView* WebProfile::make_view(WebKitWebView* related, HiddenPace pace) const {
  WebKitSettings* settings = pace == HiddenPace::Kept ? paced_settings_.get() : settings_.get();
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  UserScriptPtr script(webkit_user_script_new(page_script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                              nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());
  if (prepare_content_) prepare_content_(content.get());
  // The view takes its own reference to the content manager.
  if (related != nullptr)
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                        "user-content-manager", content.get(), "settings",
                                        settings, nullptr));
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                      "user-content-manager", content.get(), "settings",
                                      settings, nullptr));
}

void WebProfile::release_view(WebKitWebView* view) const {
  if (release_content_ && view != nullptr) release_content_(webkit_web_view_get_user_content_manager(view));
}

}  // namespace velquor::platform::gtk
