#include "platform/gtk/web_profile.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velquor::platform::gtk {
namespace {

std::expected<std::filesystem::path, std::string> make_private_dir(const char* base,
                                                                   std::string_view identifier) {
  std::filesystem::path dir = std::filesystem::path(base) / identifier;
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
  return dir;
}

}  // namespace

std::expected<WebProfile, std::string> WebProfile::create(std::string_view identifier,
                                                          std::string_view page_script) {
  auto data_dir = make_private_dir(g_get_user_data_dir(), identifier);
  if (!data_dir) return std::unexpected(data_dir.error());
  auto cache_dir = make_private_dir(g_get_user_cache_dir(), identifier);
  if (!cache_dir) return std::unexpected(cache_dir.error());

  WebProfile profile;
  profile.data_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir->c_str(), "base-cache-directory", cache_dir->c_str(),
      nullptr));
  profile.context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(profile.data_.get()));

  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(profile.data_.get());
  const std::filesystem::path cookie_file = *data_dir / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  profile.content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string source(page_script);
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(profile.content_.get(), script);
  webkit_user_script_unref(script);

  profile.settings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // window.open must reach the shell (which sends web addresses to the
  // desktop's browser) whether or not a click started it.
  webkit_settings_set_javascript_can_open_windows_automatically(profile.settings_.get(), TRUE);
#ifdef VELQUOR_BRIDGE_MESSAGES
  profile.page_script_ = source;
#endif
  return profile;
}

#ifdef VELQUOR_BRIDGE_MESSAGES
WebKitWebView* WebProfile::make_view(WebKitWebView* related) const {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserScript* script = webkit_user_script_new(
      page_script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  if (prepare_content_) prepare_content_(content.get());
  // The view takes its own reference to the content manager.
  if (related != nullptr)
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                        "user-content-manager", content.get(), "settings",
                                        settings_.get(), nullptr));
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                      "user-content-manager", content.get(), "settings",
                                      settings_.get(), nullptr));
}
#endif

}  // namespace velquor::platform::gtk
