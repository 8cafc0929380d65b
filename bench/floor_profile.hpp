// The web context of a floor program. By default the engine's own default
// context; with VELQUOR_FLOOR_PROFILE=1 in the environment a context of its
// own over a persistent profile made as the shell makes its own: a website
// data manager on the user's data and cache directories and an SQLite
// cookie store, so that the profile's cost can be told from the shell's.
// The web process runs in the engine's sandbox unless VELQUOR_FLOOR_SANDBOX=0.
// Call before the first web view; the sandbox must be decided before the
// first web process starts.
#pragma once

#include <webkit2/webkit2.h>

namespace velquor::bench {

inline bool env_on(const char* name, bool otherwise) {
  const char* value = g_getenv(name);
  if (value == nullptr || *value == '\0') return otherwise;
  return !g_str_equal(value, "0");
}

inline WebKitWebContext* floor_context() {
  WebKitWebContext* context = webkit_web_context_get_default();
  if (env_on("VELQUOR_FLOOR_PROFILE", false)) {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), "velquor-floor", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "velquor-floor", nullptr);
    g_mkdir_with_parents(data_dir, 0700);
    g_mkdir_with_parents(cache_dir, 0700);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_object_unref(data);  // the context keeps it
    g_free(cache_dir);
    g_free(data_dir);
  }
  webkit_web_context_set_sandbox_enabled(context, env_on("VELQUOR_FLOOR_SANDBOX", true) ? TRUE : FALSE);
  return context;
}

}  // namespace velquor::bench
